import QtQuick
import QtQuick.Controls

// A side button over the map: a symbol with its caption on a coloured tile.
AbstractButton {
    id: control
    property string glyph
    property string caption
    property color color: "#E0E0E0"
    signal tapped()

    implicitWidth: Theme.bar
    implicitHeight: Theme.bar
    onClicked: tapped()
    contentItem: Column {
        spacing: 0
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: control.glyph
            color: "#000000"
            font.pixelSize: 32
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: control.caption
            color: "#000000"
            font.pixelSize: 14
            font.bold: true
        }
    }
    topPadding: 8
    background: Rectangle {
        radius: Theme.radius
        color: control.down ? Qt.darker(control.color, 1.2) : control.color
        border.width: 2
        border.color: "#000000"
    }
}
