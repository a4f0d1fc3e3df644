"""A desktop portal whose Settings answer one colour scheme (dbusmock template)."""
import dbus

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Settings'
SYSTEM_BUS = False


def load(mock, parameters):
    scheme = int(parameters.get('color-scheme', 1))
    mock.AddMethod(
        MAIN_IFACE, 'Read', 'ss', 'v',
        'ret = dbus.UInt32(%d, variant_level=2)' % scheme)
