import QtQuick

// A folder, drawn.
Item {
    id: icon
    property color color: Theme.primary
    implicitWidth: 40
    implicitHeight: 40
    Rectangle {
        x: parent.width * 0.12
        y: parent.height * 0.22
        width: parent.width * 0.34
        height: parent.height * 0.16
        radius: 3
        color: icon.color
    }
    Rectangle {
        x: parent.width * 0.12
        y: parent.height * 0.32
        width: parent.width * 0.76
        height: parent.height * 0.48
        radius: 4
        color: icon.color
    }
}
