import QtQuick
import QtQuick.Controls
import Velmo

// The find-stand panel: compartment, sub-compartment, stand and stand group
// chosen one after the other, each with a button that shows it on the map.
Rectangle {
    id: panel
    width: grid.implicitWidth + Theme.margin * 2
    height: grid.implicitHeight + Theme.margin * 2
    radius: Theme.radius
    color: Theme.surface
    border.color: Theme.divider
    border.width: 2

    component Picker: ComboBox {
        implicitWidth: 200
        implicitHeight: Theme.touch
        font.pixelSize: Theme.font
    }
    component ShowButton: Button {
        implicitWidth: Theme.touch
        implicitHeight: Theme.touch
        text: "◎"
        font.pixelSize: Theme.titleFont
    }

    Grid {
        id: grid
        x: Theme.margin
        y: Theme.margin
        columns: 3
        spacing: Theme.margin / 2
        verticalItemAlignment: Grid.AlignVCenter

        Text { text: "Oddělení"; font.pixelSize: Theme.font; color: Theme.text }
        Picker {
            objectName: "pickCompartment"
            model: App.compartments
            onActivated: (index) => App.ed_oddChange(index)
        }
        ShowButton { objectName: "showCompartment"; onClicked: App.Button9Click() }

        Text { text: "Dílec"; font.pixelSize: Theme.font; color: Theme.text }
        Picker {
            objectName: "pickSubCompartment"
            model: App.subCompartments
            onActivated: (index) => App.ed_DilChange(index)
        }
        ShowButton { objectName: "showSubCompartment"; onClicked: App.Button10Click() }

        Text { text: "Porost"; font.pixelSize: Theme.font; color: Theme.text }
        Picker {
            objectName: "pickStand"
            model: App.stands
            onActivated: (index) => App.ed_porChange(index)
        }
        ShowButton { objectName: "showStand"; onClicked: App.Button11Click() }

        Text { text: "PSK"; font.pixelSize: Theme.font; color: Theme.text }
        Picker {
            objectName: "pickStandGroup"
            model: App.standGroups
            onActivated: (index) => App.ed_PSKChange(index)
        }
        ShowButton { objectName: "showStandGroup"; onClicked: App.Button12Click() }

        Item { width: 1; height: 1 }
        Button {
            objectName: "findClose"
            implicitHeight: Theme.touch
            text: "Zavřít"
            font.pixelSize: Theme.font
            onClicked: App.Button8Click()
        }
    }
}
