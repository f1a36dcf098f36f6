import QtQuick
import QtQuick.Controls

// A link label: underlined, touch-sized.
AbstractButton {
    id: control
    implicitHeight: Theme.touch
    implicitWidth: label.implicitWidth + 2 * Theme.margin
    contentItem: Text {
        id: label
        text: control.text
        color: Theme.link
        font.pixelSize: Theme.font
        font.underline: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: Theme.radius
        color: control.down ? Theme.selected : "transparent"
    }
}
