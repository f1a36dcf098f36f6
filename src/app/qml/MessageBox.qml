import QtQuick
import QtQuick.Controls
import Velmo

// The modal message box: one message at a time, "OK" shows the next.
Rectangle {
    id: box
    color: Theme.cover
    MouseArea { anchors.fill: parent }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 4 * Theme.margin, 720)
        height: content.height + 2 * Theme.margin
        radius: Theme.radius
        color: Theme.surface
        border.width: 3
        border.color: Messages.error ? Theme.danger : Theme.primary
        Column {
            id: content
            x: Theme.margin
            y: Theme.margin
            width: parent.width - 2 * Theme.margin
            spacing: Theme.margin
            Text {
                objectName: "messageText"
                width: parent.width
                text: Messages.text
                color: Theme.text
                font.pixelSize: Theme.font
                wrapMode: Text.Wrap
            }
            TouchButton {
                objectName: "messageOk"
                anchors.right: parent.right
                text: "OK"
                filled: true
                tone: Messages.error ? Theme.danger : Theme.primary
                onClicked: Messages.Acknowledge()
            }
        }
    }
}
