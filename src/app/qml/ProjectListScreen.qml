import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// The list of known projects ("Seznam LHC"): a tap on a project opens it;
// the circle at the start of a row selects it for "odstranit".
Rectangle {
    id: screen
    color: Theme.surface
    readonly property var list: App.projectList

    // Taps do not fall through to the map.
    MouseArea { anchors.fill: parent }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.bar
            color: Theme.primary
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Theme.margin
                anchors.rightMargin: Theme.margin / 2
                spacing: Theme.margin / 2
                Text {
                    Layout.fillWidth: true
                    text: screen.list.title
                    color: Theme.primaryText
                    font.pixelSize: Theme.titleFont
                    font.bold: true
                }
                // The in-app file browser on the documents directory.
                StripButton {
                    objectName: "browseButton"
                    contentItem: FolderIcon { color: "#FFFFFF" }
                    onClicked: screen.list.BrowseClicked()
                }
                StripButton {
                    objectName: "projectListClose"
                    text: "✕"
                    onClicked: screen.list.Hide()
                }
            }
        }

        ListView {
            id: view
            objectName: "projectListView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: screen.list
            ScrollBar.vertical: ScrollBar { width: 12; policy: ScrollBar.AsNeeded }

            delegate: ItemDelegate {
                id: rowItem
                required property int index
                required property string name
                required property string path
                readonly property bool selected: screen.list.selectedRow === index
                objectName: "project_" + name
                width: ListView.view.width
                height: Theme.row + 8
                leftPadding: Theme.touch + Theme.margin
                background: Rectangle {
                    color: rowItem.selected ? Theme.selected : rowItem.down ? Theme.surfaceAlt : Theme.surface
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Theme.divider
                    }
                }
                rightPadding: Theme.margin
                contentItem: Item {
                    Column {
                        anchors.left: parent.left
                        anchors.right: chevron.left
                        anchors.rightMargin: Theme.margin
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            width: parent.width
                            text: rowItem.name
                            color: Theme.text
                            font.pixelSize: Theme.font + 2
                            font.bold: true
                            elide: Text.ElideRight
                        }
                        Text {
                            width: parent.width
                            text: rowItem.path
                            color: Theme.detail
                            font.pixelSize: Theme.smallFont
                            elide: Text.ElideMiddle
                        }
                    }
                    Text {
                        id: chevron
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: "›"
                        color: Theme.primary
                        font.pixelSize: 44
                    }
                }
                onClicked: screen.list.RowTapped(index)
                onPressAndHold: screen.list.SelectRow(index)

                // The selection circle: its own touch target.
                AbstractButton {
                    objectName: "select_" + rowItem.name
                    x: 4
                    anchors.verticalCenter: parent.verticalCenter
                    width: Theme.touch
                    height: Theme.touch
                    onClicked: screen.list.SelectRow(rowItem.selected ? -1 : rowItem.index)
                    contentItem: Item {
                        Rectangle {
                            anchors.centerIn: parent
                            width: 32
                            height: 32
                            radius: 16
                            border.width: 3
                            border.color: Theme.primary
                            color: rowItem.selected ? Theme.primary : "transparent"
                            Text {
                                anchors.centerIn: parent
                                visible: rowItem.selected
                                text: "✓"
                                color: "#FFFFFF"
                                font.pixelSize: 20
                                font.bold: true
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "projectListEmpty"
                anchors.centerIn: parent
                width: parent.width - 4 * Theme.margin
                visible: view.count === 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "V seznamu zatím není žádný projekt.\nPřidejte soubor projektu (.vpx) tlačítkem „přidat další“."
                color: Theme.detail
                font.pixelSize: Theme.font
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.bar + Theme.margin
            color: Theme.surfaceAlt
            Rectangle { width: parent.width; height: 1; color: Theme.divider }
            RowLayout {
                anchors.fill: parent
                anchors.margins: Theme.margin / 2
                anchors.leftMargin: Theme.margin
                anchors.rightMargin: Theme.margin
                spacing: Theme.margin
                TouchButton {
                    objectName: "addProjectButton"
                    text: "přidat další"
                    filled: true
                    Layout.preferredWidth: 260
                    onClicked: screen.list.AddClicked()
                }
                Item { Layout.fillWidth: true }
                TouchButton {
                    objectName: "removeProjectButton"
                    text: "odstranit"
                    tone: Theme.danger
                    Layout.preferredWidth: 220
                    enabled: screen.list.selectedRow >= 0
                    onClicked: screen.list.RemoveClicked()
                }
            }
        }
    }
}
