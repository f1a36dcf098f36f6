import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmo

// The in-application file and folder chooser.
Rectangle {
    id: screen
    color: Theme.surface
    readonly property var chooser: App.fileChooser
    MouseArea { anchors.fill: parent }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.bar
            color: Theme.primary
            Text {
                anchors.verticalCenter: parent.verticalCenter
                x: Theme.margin
                width: parent.width - 2 * Theme.margin
                text: screen.chooser.caption
                color: Theme.primaryText
                font.pixelSize: Theme.titleFont
                font.bold: true
                elide: Text.ElideRight
            }
        }

        // The directory field and "Nahoru" / "Hledej".
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.margin / 2
            spacing: Theme.margin / 2
            TextField {
                id: directoryField
                objectName: "directoryField"
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.touch
                font.pixelSize: Theme.font
                color: Theme.text
                text: screen.chooser.directory
                onTextEdited: screen.chooser.directory = text
                onActiveFocusChanged: if (activeFocus) screen.chooser.ed_DirectoryEnter()
                onAccepted: screen.chooser.b_UpClick()
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            }
            TouchButton {
                objectName: "upButton"
                text: screen.chooser.upText
                Layout.preferredWidth: 160
                onClicked: screen.chooser.b_UpClick()
            }
        }

        ListView {
            objectName: "chooserList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: screen.chooser
            ScrollBar.vertical: ScrollBar { width: 12 }
            delegate: ItemDelegate {
                id: item
                required property int index
                required property string name
                required property string detail
                required property int kind
                required property bool marked
                width: ListView.view.width
                height: Theme.row
                background: Rectangle {
                    color: item.marked ? Theme.selected : item.down ? Theme.surfaceAlt : Theme.surface
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
                }
                contentItem: RowLayout {
                    spacing: Theme.margin
                    Item {
                        Layout.preferredWidth: 44
                        Layout.preferredHeight: 44
                        Text {
                            anchors.centerIn: parent
                            visible: item.kind === 0
                            text: "↰"
                            color: Theme.primary
                            font.pixelSize: 32
                            font.bold: true
                        }
                        FolderIcon {
                            anchors.fill: parent
                            visible: item.kind === 1
                            color: item.marked ? Theme.primaryDark : Theme.primary
                        }
                        FileIcon {
                            anchors.fill: parent
                            visible: item.kind === 2
                        }
                    }
                    Column {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        Text {
                            width: parent.width
                            text: item.name
                            color: Theme.text
                            font.pixelSize: Theme.font
                            font.bold: item.kind !== 2
                            elide: Text.ElideRight
                        }
                        Text {
                            width: parent.width
                            visible: item.kind !== 0
                            text: item.detail
                            color: Theme.detail
                            font.pixelSize: Theme.smallFont - 2
                            elide: Text.ElideMiddle
                        }
                    }
                }
                onClicked: screen.chooser.ListViewItemClickEx(index)
            }
        }

        // The chosen name, "OK" and "Zavřít".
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
                TextField {
                    objectName: "fileNameField"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Theme.touch
                    readOnly: true
                    font.pixelSize: Theme.smallFont
                    color: Theme.text
                    text: screen.chooser.fileName
                }
                TouchButton {
                    objectName: "chooserOk"
                    text: "OK"
                    filled: true
                    enabled: screen.chooser.okEnabled
                    onClicked: screen.chooser.b_OKClick()
                }
                TouchButton {
                    objectName: "chooserClose"
                    text: "Zavřít"
                    onClicked: screen.chooser.b_CLoseClick()
                }
            }
        }
    }
}
