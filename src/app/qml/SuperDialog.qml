import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmo

// The shared question and text-entry dialog over the whole window, in its
// ordinary look (white, "Ano"/"Ne") or its compact look (dark, "ANO"/"NE").
Item {
    id: root
    readonly property var dialog: App.dialog
    readonly property bool brisk: dialog.briskStyle

    // The half-transparent cover: a tap answers as the caller arranged.
    Rectangle {
        objectName: "dialogCover"
        anchors.fill: parent
        color: Theme.cover
        MouseArea {
            anchors.fill: parent
            onClicked: root.dialog.CoverClick()
        }
    }

    Rectangle {
        id: panel
        objectName: "dialogPanel"
        width: Math.min(root.width - 4 * Theme.margin, root.brisk ? 640 : 600)
        height: content.height + 2 * Theme.margin
        x: (root.width - width) / 2
        y: root.brisk && root.dialog.editMode
           ? root.dialog.EntryLayoutTop(root.height, height, Qt.inputMethod.visible,
                                        root.mapFromItem(null, 0, Qt.inputMethod.keyboardRectangle.y).y)
           : (root.height - height) / 2
        radius: Theme.radius
        color: root.brisk ? "#1F2A24" : Theme.surface
        border.width: root.brisk ? 0 : 2
        border.color: Theme.primary
        // Taps on the panel do not reach the cover.
        MouseArea { anchors.fill: parent }

        Column {
            id: content
            x: Theme.margin
            y: Theme.margin
            width: parent.width - 2 * Theme.margin
            spacing: Theme.margin
            Text {
                objectName: "dialogText"
                width: parent.width
                text: root.dialog.aText
                color: root.brisk ? "#FFFFFF" : Theme.text
                font.pixelSize: root.brisk ? Theme.titleFont : Theme.font
                font.bold: root.brisk
                wrapMode: Text.Wrap
            }
            TextField {
                id: edit
                objectName: "dialogEdit"
                visible: root.dialog.editMode
                width: parent.width
                height: Theme.touch
                font.pixelSize: Theme.font
                color: root.brisk ? "#FFFFFF" : Theme.text
                Material.accent: root.brisk ? Theme.active : Theme.primary
                text: root.dialog.editText
                onTextEdited: root.dialog.editText = text
                onAccepted: root.dialog.OKClick()
            }
            Row {
                anchors.right: parent.right
                spacing: Theme.margin
                TouchButton {
                    objectName: "dialogCancel"
                    text: root.dialog.stornoText
                    tone: root.brisk ? "#FFFFFF" : Theme.primary
                    background: Rectangle {
                        radius: Theme.radius
                        color: root.brisk ? "transparent" : Theme.surface
                        border.width: 2
                        border.color: root.brisk ? "#FFFFFF" : Theme.primary
                    }
                    onClicked: root.dialog.CancelClick()
                }
                TouchButton {
                    objectName: "dialogOk"
                    text: root.dialog.okText
                    filled: true
                    tone: root.brisk ? "#2E7D32" : Theme.primary
                    onClicked: root.dialog.OKClick()
                }
            }
        }
    }
}
