import QtQuick

// A sheet of paper, drawn.
Item {
    id: icon
    property color color: Theme.detail
    implicitWidth: 40
    implicitHeight: 40
    Rectangle {
        x: parent.width * 0.22
        y: parent.height * 0.12
        width: parent.width * 0.56
        height: parent.height * 0.76
        radius: 3
        color: "transparent"
        border.width: 3
        border.color: icon.color
        Column {
            anchors.centerIn: parent
            spacing: 4
            Repeater {
                model: 3
                Rectangle { width: icon.width * 0.3; height: 3; color: icon.color }
            }
        }
    }
}
