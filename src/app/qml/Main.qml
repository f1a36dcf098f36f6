import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmo

// The main window: the map with the info strip, side buttons and GPS strip
// over it, the top bar, the side panel, and the screens that cover the
// window (project list, information, file chooser, text dialog, messages).
// Everything it shows and does comes from the main window's controller.
ApplicationWindow {
    id: window
    width: 1280
    height: 800
    visible: true
    title: App.projectOpen ? "Velmo – " + App.projectName : "Velmo"
    color: App.backgroundColor

    Material.theme: Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.foreground: Theme.text
    font.pixelSize: Theme.font

    // The map area. It shows the background colour until a map is drawn.
    Item {
        id: frame
        objectName: "mainFrame"
        anchors.fill: parent
        focus: true
        Keys.onReleased: (event) => { event.accepted = App.KeyReleased(event.key) }

        Rectangle {
            anchors.fill: parent
            color: App.backgroundColor
        }

        // The map: drag to pan, tap to ask which stand group lies there,
        // wheel or pinch to zoom.
        PinchArea {
            objectName: "mapPinch"
            anchors.fill: parent
            enabled: App.projectOpen
            visible: App.projectOpen
            function spread(pinch) {
                return Math.max(1, Math.sqrt(Math.pow(pinch.point2.x - pinch.point1.x, 2)
                                             + Math.pow(pinch.point2.y - pinch.point1.y, 2)))
            }
            onPinchStarted: (pinch) => App.FormGesture(259, 1, pinch.center.x, pinch.center.y, spread(pinch))
            onPinchUpdated: (pinch) => App.FormGesture(259, 0, pinch.center.x, pinch.center.y, spread(pinch))
            onPinchFinished: (pinch) => App.FormGesture(259, 4, pinch.center.x, pinch.center.y, spread(pinch))
            MapView {
                id: mapView
                objectName: "map"
                anchors.fill: parent
                form: App
            }
        }

        Column {
            objectName: "noProject"
            anchors.centerIn: parent
            spacing: 24
            visible: !App.projectOpen
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Není otevřen žádný projekt"
                color: App.textColor
                font.pixelSize: Theme.titleFont
            }
            TouchButton {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Otevřít projekt"
                filled: true
                onClicked: App.ShowLHCList()
            }
        }

        TopBar {
            id: topBar
            objectName: "topBar"
            visible: App.topBarVisible
            y: App.topBarMargin ? height / 2 : 0
            width: parent.width
        }

        // Below the top bar when it is shown.
        readonly property real stripY: (App.topBarMargin ? topBar.height / 2 : 0)
                                        + (App.topBarVisible ? topBar.height : 0)

        Logo {
            id: logo
            objectName: "logo"
            x: Theme.margin / 2
            y: frame.stripY + Theme.margin / 2
            width: Theme.bar
            height: Theme.bar
            onTapped: App.LogoClick()
        }

        // The info strip: the menu symbol and what is open.
        Rectangle {
            id: infoStrip
            objectName: "infoStrip"
            x: logo.x + logo.width + Theme.margin / 2
            y: logo.y
            height: Theme.bar
            width: Math.min(parent.width - x - Theme.margin / 2, infoRow.implicitWidth + Theme.margin * 2)
            radius: Theme.radius
            color: Theme.strip
            Row {
                id: infoRow
                anchors.verticalCenter: parent.verticalCenter
                x: Theme.margin / 2
                spacing: Theme.margin
                StripButton {
                    objectName: "menuSymbol"
                    text: "☰"
                    onClicked: App.MenuSymbolClick()
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: App.projectOpen ? App.projectName : "Velmo"
                    color: "#FFFFFF"
                    font.pixelSize: Theme.titleFont
                    font.bold: true
                }
                // The stand group last found; a tap opens its management book.
                AbstractButton {
                    id: standButton
                    objectName: "standLabel"
                    visible: App.projectOpen
                    text: App.standLabel
                    implicitHeight: Theme.touch
                    implicitWidth: Math.max(Theme.touch, standText.implicitWidth + Theme.margin * 2)
                    onClicked: App.l_JPRLsClick()
                    contentItem: Text {
                        id: standText
                        text: standButton.text
                        color: "#FFFFFF"
                        font.pixelSize: Theme.titleFont
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: Theme.radius
                        color: standButton.down ? "#40FFFFFF" : "transparent"
                        border.width: 2
                        border.color: "#80FFFFFF"
                    }
                }
                StripButton {
                    objectName: "findButton"
                    visible: App.projectOpen && App.findUnitsAvailable
                    text: "⌕"
                    onClicked: App.b_FindLHCClick()
                }
            }
        }

        FindPanel {
            objectName: "findPanel"
            visible: App.findPanelVisible && App.projectOpen
            x: infoStrip.x
            y: infoStrip.y + infoStrip.height + Theme.margin / 2
        }

        // The scale bar.
        Rectangle {
            objectName: "scaleStrip"
            visible: App.projectOpen && App.scaleBarWidth > 0
            x: Theme.margin / 2
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Theme.margin / 2
            width: scaleRow.implicitWidth + Theme.margin
            height: 44
            radius: Theme.radius
            color: Theme.strip
            Component.onCompleted: App.SetScaleStripLength(320)
            Row {
                id: scaleRow
                anchors.verticalCenter: parent.verticalCenter
                x: Theme.margin / 2
                spacing: Theme.margin / 2
                Rectangle {
                    objectName: "scaleBar"
                    anchors.verticalCenter: parent.verticalCenter
                    width: App.scaleBarWidth
                    height: 8
                    color: "#FFFFFF"
                }
                Text {
                    objectName: "scaleText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: App.scaleBarText
                    color: "#FFFFFF"
                    font.pixelSize: Theme.smallFont
                }
            }
        }

        // The side buttons: browse the map, tools.
        Column {
            id: sideButtons
            objectName: "sideButtons"
            x: logo.x
            y: logo.y + logo.height + 5
            spacing: Theme.margin / 2
            SideButton {
                objectName: "handButton"
                glyph: "✥"
                caption: "Mapa"
                color: App.handButtonColor
                onTapped: { App.CloseDrawer(); App.b_HandClick() }
            }
            SideButton {
                objectName: "toolsButton"
                glyph: "✎"
                caption: "Nástroje"
                color: App.toolsButtonColor
                onTapped: App.ToolsButtonClick()
            }
            SideButton {
                objectName: "zoomIn"
                visible: App.projectOpen
                glyph: "+"
                caption: "Blíž"
                onTapped: App.b_plusClick()
            }
            SideButton {
                objectName: "zoomOut"
                visible: App.projectOpen
                glyph: "−"
                caption: "Dál"
                onTapped: App.b_MinusClick()
            }
        }

        // The GPS strip: location use is off until the GPS part exists.
        Rectangle {
            objectName: "gpsStrip"
            x: logo.x
            y: sideButtons.y + sideButtons.height + 10
            width: Theme.bar
            height: Theme.bar
            radius: Theme.radius
            color: Theme.strip
            Column {
                anchors.centerIn: parent
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "GPS"
                    color: "#FFFFFF"
                    font.pixelSize: Theme.smallFont
                    font.bold: true
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: App.gpsSwitch ? "zap." : "vyp."
                    color: "#FFFFFF"
                    font.pixelSize: Theme.smallFont
                }
            }
        }
    }

    SidePanel {
        id: sidePanel
        objectName: "sidePanel"
        height: window.height
        width: Math.min(540, window.width * 0.45)
    }

    ProjectListScreen {
        objectName: "projectListScreen"
        anchors.fill: parent
        visible: App.projectList.visible
    }

    InfoScreen {
        objectName: "infoScreen"
        anchors.fill: parent
        visible: App.infoVisible
    }

    FileChooser {
        objectName: "fileChooser"
        anchors.fill: parent
        visible: App.fileChooser.visible
    }

    SuperDialog {
        objectName: "superDialog"
        anchors.fill: parent
        visible: App.dialog.visible
    }

    // Long work: the busy indicator and the progress of reports.
    Rectangle {
        objectName: "progress"
        visible: App.progressVisible
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.margin
        width: Math.min(parent.width - 2 * Theme.margin, 720)
        height: Theme.row
        radius: Theme.radius
        color: Theme.strip
        Column {
            anchors.fill: parent
            anchors.margins: Theme.margin / 2
            spacing: 6
            Text {
                width: parent.width
                text: App.progressText
                color: "#FFFFFF"
                font.pixelSize: Theme.smallFont
                elide: Text.ElideMiddle
            }
            ProgressBar {
                width: parent.width
                from: App.progressMin
                to: Math.max(App.progressMin + 1, App.progressMax)
                value: App.progressValue
                Material.accent: Theme.active
            }
        }
    }
    BusyIndicator {
        objectName: "busy"
        anchors.centerIn: parent
        running: App.busy
        visible: App.busy
        width: 96
        height: 96
    }

    MessageBox {
        objectName: "messageBox"
        anchors.fill: parent
        visible: Messages.visible
    }

    Connections {
        target: App.dialog
        function onHideKeyboard() { Qt.inputMethod.hide() }
    }
}
