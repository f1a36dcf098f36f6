import QtQuick
import QtQuick.Controls

// A square button on a dark strip: a white symbol, touch-sized.
AbstractButton {
    id: control
    implicitWidth: Theme.touch
    implicitHeight: Theme.touch
    contentItem: Text {
        text: control.text
        color: "#FFFFFF"
        font.pixelSize: 34
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: Theme.radius
        color: control.down ? "#40FFFFFF" : "transparent"
        border.width: 2
        border.color: "#80FFFFFF"
    }
}
