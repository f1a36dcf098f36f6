import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmo

// The side panel: the main menu and its pages (tools, view, layers,
// options). The controller decides the page and whether the panel is open.
Drawer {
    id: drawer
    edge: Qt.LeftEdge
    interactive: true
    dim: true

    // The controller opens and closes the panel; a swipe or a tap beside it
    // closes it too, and the controller hears of that.
    readonly property bool wanted: App.drawerOpen
    onWantedChanged: wanted ? open() : close()
    onClosed: if (App.drawerOpen) App.DrawerClosed()
    onOpened: if (!App.drawerOpen) App.MenuSymbolClick()

    readonly property var pageTitles: ["Menu", "Nástroje", "Zobrazení", "Vrstvy", "Nastavení"]

    background: Rectangle { color: Theme.surface }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Title, with the way back to the menu on every other page.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.bar
            color: Theme.primary
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Theme.margin / 2
                anchors.rightMargin: Theme.margin / 2
                StripButton {
                    objectName: "menuBack"
                    visible: App.sidePage !== 0
                    text: "←"
                    onClicked: App.ShowMainMenu()
                }
                Text {
                    Layout.fillWidth: true
                    leftPadding: App.sidePage === 0 ? Theme.margin / 2 : 0
                    text: drawer.pageTitles[App.sidePage]
                    color: Theme.primaryText
                    font.pixelSize: Theme.titleFont
                    font.bold: true
                    elide: Text.ElideRight
                }
                StripButton {
                    objectName: "drawerClose"
                    text: "✕"
                    onClicked: App.CloseDrawer()
                }
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: App.sidePage

            // 0: main menu.
            ListView {
                objectName: "mainMenu"
                clip: true
                model: App.menuItems
                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    width: ListView.view.width
                    height: modelData.visible ? Theme.row : 0
                    visible: modelData.visible
                    enabled: modelData.enabled
                    contentItem: Text {
                        text: modelData.text
                        font.pixelSize: Theme.font
                        font.bold: true
                        color: enabled ? Theme.text : Theme.disabledText
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: App.MainMenuItemClick(index)
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Theme.divider
                    }
                }
            }

            // 1: tools (filled by the editing tools).
            Item { objectName: "toolsPage" }

            // 2: view.
            Column {
                objectName: "viewPage"
                SwitchRow {
                    width: parent.width
                    text: "Zobr. horní panel"
                    on: App.viewTopBarSwitch
                    onSwitched: (on) => App.SetViewTopBarSwitch(on)
                }
                SwitchRow {
                    width: parent.width
                    text: "Odsadit h. panel"
                    on: App.viewMarginSwitch
                    onSwitched: (on) => App.SetViewMarginSwitch(on)
                }
            }

            // 3: layers (filled by the user layers).
            Item { objectName: "layersPage" }

            // 4: options.
            Flickable {
                objectName: "optionsPage"
                clip: true
                contentHeight: options.height
                Column {
                    id: options
                    width: parent.width
                    SwitchRow {
                        width: parent.width
                        text: "Zapnout GPS"
                        enabled: App.gpsAvailable
                        on: App.gpsSwitch
                        onSwitched: (on) => App.SetGpsSwitch(on)
                    }
                    SpinRow {
                        width: parent.width
                        text: "Interval trasování [s]"
                        detail: "čas mezi měřením bodů polohy"
                        value: App.trackInterval
                        onValueModified: (v) => App.trackInterval = v
                    }
                    SpinRow {
                        width: parent.width
                        text: "Doba měření polohy [s]"
                        detail: "doba měření pro průměrování polohy"
                        value: App.averagingTime
                        onValueModified: (v) => App.averagingTime = v
                    }
                    Text {
                        width: parent.width
                        leftPadding: Theme.margin
                        topPadding: Theme.margin
                        bottomPadding: Theme.margin / 2
                        text: "Vybírat klepnutím :"
                        color: Theme.primary
                        font.pixelSize: Theme.smallFont
                        font.bold: true
                    }
                    SwitchRow {
                        width: parent.width
                        text: "Poznámky"
                        detail: "viditelné poznámky"
                        on: App.checkNotes
                        onSwitched: (on) => App.SetCheckNotes(on)
                    }
                    SwitchRow {
                        width: parent.width
                        text: "Linie"
                        detail: "viditelné linie"
                        on: App.checkLines
                        onSwitched: (on) => App.SetCheckLines(on)
                    }
                    SwitchRow {
                        width: parent.width
                        text: "Plochy"
                        detail: "viditelné plochy"
                        on: App.checkAreas
                        onSwitched: (on) => App.SetCheckAreas(on)
                    }
                    SwitchRow {
                        width: parent.width
                        text: "JPRL"
                        detail: "porostní skupiny v mapě"
                        on: App.checkJPRL
                        onSwitched: (on) => App.SetCheckJPRL(on)
                    }
                }
            }
        }
    }
}
