import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A button of at least the touch size, its text large and in high contrast:
// filled (green with white text) or outlined (white with coloured text).
Button {
    id: control
    property bool filled: false
    property color tone: Theme.primary

    implicitHeight: Theme.touch
    implicitWidth: Math.max(Theme.touch * 2, contentItem.implicitWidth + 2 * Theme.margin)
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    font.pixelSize: Theme.font
    font.bold: true
    font.capitalization: Font.MixedCase

    contentItem: Text {
        text: control.text
        font: control.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: !control.enabled ? Theme.disabledText : control.filled ? Theme.primaryText : control.tone
    }
    background: Rectangle {
        radius: Theme.radius
        color: !control.enabled ? "#E4E4E4"
             : control.filled ? (control.down ? Theme.primaryDark : control.tone)
             : (control.down ? Theme.selected : Theme.surface)
        border.width: control.filled ? 0 : 2
        border.color: control.enabled ? control.tone : Theme.divider
    }
}
