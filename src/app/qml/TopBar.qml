import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// The top tool bar: the project list and the information screen. The
// find-stand, management-book, map and GPS buttons join it with their parts.
Rectangle {
    id: bar
    height: Theme.bar
    color: Theme.primary
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.margin
        anchors.rightMargin: Theme.margin / 2
        spacing: Theme.margin / 2
        TouchButton {
            objectName: "openProjectButton"
            text: "Otevřít projekt"
            tone: Theme.primary
            onClicked: App.ShowLHCList()
        }
        Item { Layout.fillWidth: true }
        StripButton {
            objectName: "infoButton"
            text: "ℹ"
            onClicked: App.b_infoClick()
        }
    }
}
