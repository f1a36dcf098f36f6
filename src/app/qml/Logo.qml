import QtQuick
import QtQuick.Controls

// The application's picture: a spruce on green. A tap toggles the top bar.
AbstractButton {
    id: control
    signal tapped()
    onClicked: tapped()
    background: Rectangle {
        radius: Theme.radius
        color: control.down ? Theme.primaryDark : Theme.primary
        border.width: 2
        border.color: "#FFFFFF"
    }
    contentItem: Canvas {
        onPaint: {
            const ctx = getContext("2d")
            const w = width, h = height
            ctx.reset()
            ctx.fillStyle = "#FFFFFF"
            // Three tiers of branches and the trunk.
            const tiers = [[0.14, 0.44, 0.30], [0.30, 0.62, 0.38], [0.46, 0.80, 0.44]]
            for (const t of tiers) {
                ctx.beginPath()
                ctx.moveTo(w * 0.5, h * t[0])
                ctx.lineTo(w * (0.5 + t[2]), h * t[1])
                ctx.lineTo(w * (0.5 - t[2]), h * t[1])
                ctx.closePath()
                ctx.fill()
            }
            ctx.fillRect(w * 0.44, h * 0.80, w * 0.12, h * 0.12)
        }
    }
}
