"""A desktop portal whose FileChooser answers one scripted response (dbusmock template).

Parameters: "response" (0 chosen, 1 cancelled), "uris" (the answer's list),
"no_uris" (true: the results carry no "uris" entry), "delay_ms" before the
answer. The last request is read back through
org.orrin.Test.LastRequest as text lines.
"""
import dbus
from gi.repository import GLib

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.FileChooser'
SYSTEM_BUS = False
REQUEST_IFACE = 'org.freedesktop.portal.Request'


def describe(method, title, options):
    lines = ['method=' + method, 'title=' + str(title)]
    for key in sorted(options):
        value = options[key]
        if key == 'filters':
            for label, globs in value:
                lines.append('filter=' + str(label) + ':' + ','.join(str(g) for _, g in globs))
        else:
            lines.append(key + '=' + str(value))
    return '\n'.join(lines)


def answer(self, method, title, options):
    self.last_request = describe(method, title, options)
    token = str(options.get('handle_token', 'none'))
    handle = '/org/freedesktop/portal/desktop/request/mock/' + token
    if handle not in self.request_objects:
        self.AddObject(handle, REQUEST_IFACE, {}, [])
        self.request_objects.add(handle)
    response = self.script_response
    uris = self.script_uris
    from dbusmock.mockobject import objects

    results = {} if self.script_no_uris else {'uris': dbus.Array(uris, signature='s')}

    def emit():
        objects[handle].EmitSignal(REQUEST_IFACE, 'Response', 'ua{sv}',
                                   [dbus.UInt32(response), dbus.Dictionary(results, signature='sv')])
        return False
    GLib.timeout_add(self.script_delay_ms, emit)
    return dbus.ObjectPath(handle)


def load(mock, parameters):
    mock.script_response = int(parameters.get('response', 0))
    mock.script_uris = list(parameters.get('uris', []))
    mock.script_no_uris = bool(parameters.get('no_uris', False))
    mock.script_delay_ms = int(parameters.get('delay_ms', 20))
    mock.request_objects = set()
    mock.last_request = ''
    mock.AddMethod(MAIN_IFACE, 'OpenFile', 'ssa{sv}', 'o',
                   lambda self, _parent, title, options: answer(self, 'OpenFile', title, options))
    mock.AddMethod(MAIN_IFACE, 'SaveFile', 'ssa{sv}', 'o',
                   lambda self, _parent, title, options: answer(self, 'SaveFile', title, options))
    mock.AddMethod('org.orrin.Test', 'LastRequest', '', 's', lambda self: self.last_request)
