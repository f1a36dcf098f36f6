pragma Singleton
import QtQuick

// Colours and sizes of the screens: dark text on light surfaces and white on
// dark green, readable in sunlight; every touch target at least 9 mm on a
// 10-inch 1280x800 tablet (64 px).
QtObject {
    readonly property color primary: "#1B5E20"
    readonly property color primaryDark: "#0F3D13"
    readonly property color primaryText: "#FFFFFF"
    readonly property color surface: "#FFFFFF"
    readonly property color surfaceAlt: "#F1F5F1"
    readonly property color selected: "#DCEFDD"
    readonly property color text: "#111111"
    readonly property color detail: "#2E3B33"
    readonly property color disabledText: "#5A5A5A"
    readonly property color divider: "#9DAA9F"
    readonly property color danger: "#B71C1C"
    readonly property color link: "#0D47A1"
    readonly property color strip: "#E6101410"
    readonly property color cover: "#A0000000"
    readonly property color active: "#25E9A9"

    readonly property int touch: 64
    readonly property int row: 80
    readonly property int bar: 76
    readonly property int margin: 16
    readonly property int radius: 10
    readonly property int font: 22
    readonly property int smallFont: 18
    readonly property int titleFont: 28
}
