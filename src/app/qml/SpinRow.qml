import QtQuick
import QtQuick.Controls

// A row of the side panel with a number and large minus and plus buttons.
Item {
    id: row
    property string text
    property string detail
    property int value: 0
    property int from: 1
    property int to: 3600
    signal valueModified(int value)

    implicitHeight: Math.max(Theme.row, labels.implicitHeight + Theme.margin * 1.5)

    Column {
        id: labels
        anchors.left: parent.left
        anchors.leftMargin: Theme.margin
        anchors.right: spin.left
        anchors.rightMargin: Theme.margin / 2
        anchors.verticalCenter: parent.verticalCenter
        Text {
            width: parent.width
            text: row.text
            color: Theme.text
            font.pixelSize: Theme.font
            font.bold: true
            wrapMode: Text.WordWrap
        }
        Text {
            width: parent.width
            text: row.detail
            color: Theme.detail
            font.pixelSize: Theme.smallFont
            wrapMode: Text.WordWrap
        }
    }
    Row {
        id: spin
        anchors.right: parent.right
        anchors.rightMargin: Theme.margin
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        TouchButton {
            implicitWidth: Theme.touch
            text: "−"
            font.pixelSize: 32
            enabled: row.value > row.from
            onClicked: row.valueModified(row.value - 1)
        }
        Text {
            width: 56
            height: Theme.touch
            text: row.value
            color: Theme.text
            font.pixelSize: Theme.font
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        TouchButton {
            implicitWidth: Theme.touch
            text: "+"
            font.pixelSize: 32
            enabled: row.value < row.to
            onClicked: row.valueModified(row.value + 1)
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.divider
    }
}
