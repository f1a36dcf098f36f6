import QtQuick
import QtQuick.Controls

// A row of the side panel with a switch: the whole row is the touch target.
// The switch shows the controller's state; a tap asks for the other one.
AbstractButton {
    id: row
    property bool on: false
    property string detail
    signal switched(bool on)

    implicitHeight: Theme.row
    onClicked: switched(!on)

    background: Rectangle {
        color: row.down ? Theme.selected : Theme.surface
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.divider
        }
    }
    contentItem: Item {
        Column {
            anchors.left: parent.left
            anchors.leftMargin: Theme.margin
            anchors.right: track.left
            anchors.rightMargin: Theme.margin
            anchors.verticalCenter: parent.verticalCenter
            Text {
                width: parent.width
                text: row.text
                color: row.enabled ? Theme.text : Theme.disabledText
                font.pixelSize: Theme.font
                font.bold: true
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                visible: row.detail !== ""
                text: row.detail
                color: row.enabled ? Theme.detail : Theme.disabledText
                font.pixelSize: Theme.smallFont
                elide: Text.ElideRight
            }
        }
        Rectangle {
            id: track
            anchors.right: parent.right
            anchors.rightMargin: Theme.margin
            anchors.verticalCenter: parent.verticalCenter
            width: 68
            height: 36
            radius: 18
            color: !row.enabled ? "#D0D0D0" : row.on ? Theme.primary : "#FFFFFF"
            border.width: 2
            border.color: row.enabled ? Theme.primary : Theme.divider
            Rectangle {
                width: 28
                height: 28
                radius: 14
                anchors.verticalCenter: parent.verticalCenter
                x: row.on ? parent.width - width - 4 : 4
                color: row.on ? "#FFFFFF" : (row.enabled ? Theme.primary : Theme.divider)
            }
        }
    }
}
