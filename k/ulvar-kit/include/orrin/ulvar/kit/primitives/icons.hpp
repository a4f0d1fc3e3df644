// Line icons drawn as vectors at the size of their rectangle, in one colour.
// Each icon is authored on a 20 × 20 grid of icon units; an IconPen maps the
// grid into the largest square centred in the target rectangle.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/ulvar/gui/paint.hpp"

namespace orrin::ulvar::kit {

// clang-format off
enum class KitIcon : std::uint8_t {
    Home = 0, Search, ChevronLeft, ChevronRight, ChevronUp, ChevronDown, ChevronsLeft, ChevronsRight, ChevronsUpDown,
    ArrowLeft, ArrowRight, ArrowUp, ArrowDown, ArrowUpRight, ArrowDownLeft, CornerDownRight, CornerUpLeft,
    ExternalLink, MoreHorizontal, MoreVertical, Move, GripVertical, GripHorizontal, Maximize, Minimize, Fullscreen,
    OverlappingSquares, BracketArrowIn, BracketArrowOut, Compass, Grid, PanelLeft, PanelRight, PanelTop, PanelBottom,
    ColumnsChevrons, RowsChevrons, Columns, Rows, List, ListTree, Kanban, Table, Layers, ZoomIn, ZoomOut, Crosshair,
    Pin, PinOff, AppWindow, Folder, FolderOpen, FolderPlus, File, FileText, FilePlus, FileCode, FileAudio, FileImage,
    FileArchive, FileCheck, DownloadTray, UploadTray, FileArrowIn, FileArrowOut, Save, Archive, Inbox, Clipboard,
    ClipboardCheck, Paperclip, Link, Unlink, Bookmark, Plus, Minus, Close, Undo, Redo, Copy, CopyPlus, Trash, Pencil,
    Scissors, Eraser, MagicWand, Dice, SplitDashed, MergeChevrons, PanelPlus, PanelMinus, Filter, Sort,
    RotateClockwise, AlignLeft, AlignCenter, AlignRight, Text, Palette, Droplet, SlidersVertical, SlidersHorizontal,
    Waveform, LevelBars, Play, Pause, Stop, Record, SkipBack, SkipForward, Rewind, FastForward, Repeat, RepeatSingle,
    Shuffle, MusicNote, Volume, VolumeLow, VolumeMute, Microphone, MicrophoneOff, Headphones, Speaker, PianoKeys,
    Metronome, SquareArrowPlus, TuningFork, DinConnector, PlugJack, Video, Camera, Check, Info, Warning, AlertCircle,
    Eye, EyeOff, Lock, Unlock, CheckCircle, XCircle, HelpCircle, MinusCircle, PlusCircle, Ban, Shield, ShieldCheck,
    ShieldAlert, Key, Fingerprint, BadgeCheck, Loader, Hourglass, CommandSymbol, Terminal, Code, Braces, Brackets,
    Beetle, Cpu, Memory, HardDrive, Database, Server, Usb, Plug, CableRoute, Wifi, WifiOff, Broadcast, Hierarchy,
    GitBranch, GitCommit, GitMerge, Binary, QrCode, Webhook, Pulse, TrendingUp, TrendingDown, BarChart, LineChart,
    PieChart, Gauge, Percent, Dollar, Coins, CreditCard, Receipt, Wallet, Calculator, BalanceScale, Briefcase,
    Package, ShoppingBag, Settings, Globe, Clock, Timer, Calendar, Sun, Moon, Monitor, Laptop, Smartphone, Keyboard,
    Printer, Cloud, CloudUpload, CloudDownload, Lightning, Power, Battery, Bell, BellOff, Tag, Hash, SparklePlus,
    Star, Heart, User, Users, UserPlus, Mail, Send, MessageSquare, Flag, Award, Flame, Lightbulb
};
// clang-format on

// Numbers from here on draw nothing.
inline constexpr unsigned kKitIconCount = 230;

// The icon's shapes in one colour, the icon square centred in `rect`; nothing
// for a number without an icon or a rectangle without a positive finite side.
void paint_icon(KitIcon icon, gui::Painter& painter, gui::Rect rect, gui::Color32 color);

// Draws in icon units on the 20 × 20 grid, lines 1.42 units wide.
class IconPen {
public:
    // None when the rectangle's smaller side is not a positive finite number.
    static std::optional<IconPen> create(gui::Painter& painter, gui::Rect rect, gui::Color32 color);

    gui::Pos2 origin() const { return origin_; }
    float scale() const { return scale_; }
    gui::Stroke stroke() const { return stroke_; }
    gui::Color32 fill_color() const { return fill_; }

    gui::Pos2 transform(gui::Pos2 p) const { return {origin_.x + p.x * scale_, origin_.y + p.y * scale_}; }
    std::vector<gui::Pos2> transform_points(std::span<const gui::Pos2> points) const;

    // An open polyline with rounded inner corners.
    void path_stroke(std::span<const gui::Pos2> points, float radius);
    // A closed outline with rounded corners, stroked.
    void outline(std::span<const gui::Pos2> points, float radius);
    // A closed convex outline with rounded corners, filled.
    void fill(std::span<const gui::Pos2> points, float radius);
    // A filled capsule, at least 0.45 points in half width.
    void line(float x0, float y0, float x1, float y1, float width);
    void arc(unsigned segments, float cx, float cy, float rx, float ry, float start, float end);
    void circle(unsigned segments, float cx, float cy, float r, float start, float end);
    void cubic(unsigned segments, gui::Pos2 p0, gui::Pos2 p1, gui::Pos2 p2, gui::Pos2 p3);
    void ellipse(unsigned segments, float cx, float cy, float rx, float ry);
    void round_rect(float x0, float y0, float x1, float y1, float radius);
    void fill_round_rect(float x0, float y0, float x1, float y1, float radius);
    // A filled circle, at least 0.75 points in radius.
    void dot(float cx, float cy, float radius);
    void ring(float cx, float cy, float radius);
    // An open path of screen points with the pen's stroke, round caps when opaque.
    void stroke_points(std::vector<gui::Pos2> points);

private:
    IconPen(gui::Painter& painter, gui::Pos2 origin, float scale, gui::Color32 color)
        : painter_(&painter), origin_(origin), scale_(scale), stroke_{scale * 1.42f, color}, fill_(color) {}
    // The points with rounded corners, moved onto the screen, in a list from the painter.
    std::vector<gui::Pos2> rounded_screen_points(std::span<const gui::Pos2> points, bool closed, float radius) const;
    gui::Rect screen_rect(float x0, float y0, float x1, float y1) const;
    gui::CornerRadius screen_radius(float radius) const;

    gui::Painter* painter_;
    gui::Pos2 origin_;
    float scale_;
    gui::Stroke stroke_;
    gui::Color32 fill_;
};

}  // namespace orrin::ulvar::kit
