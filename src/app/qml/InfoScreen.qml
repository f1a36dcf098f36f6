import QtQuick
import QtQuick.Controls
import Velmo

// The information screen: the picture, the version and the two links.
Rectangle {
    id: screen
    color: Theme.surface
    MouseArea { anchors.fill: parent }

    StripButton {
        objectName: "infoClose"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Theme.margin
        background: Rectangle {
            radius: Theme.radius
            color: Theme.primary
        }
        text: "✕"
        onClicked: App.CloseInfo()
    }

    Column {
        anchors.centerIn: parent
        spacing: Theme.margin * 1.5
        Logo {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160
            height: 160
            enabled: false
        }
        Text {
            objectName: "versionLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            text: App.versionText
            color: Theme.text
            font.pixelSize: Theme.titleFont + 4
            font.bold: true
        }
        LinkButton {
            objectName: "makerLink"
            anchors.horizontalCenter: parent.horizontalCenter
            text: App.makerText
            onClicked: App.OpenInfoLink(0)
        }
        LinkButton {
            objectName: "privacyLink"
            anchors.horizontalCenter: parent.horizontalCenter
            text: App.privacyText
            onClicked: App.OpenInfoLink(1)
        }
    }
}
