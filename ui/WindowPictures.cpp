#include "ui/WindowPictures.h"

#include <QBitmap>
#include <QColor>
#include <QEvent>
#include <QImageReader>
#include <QPalette>
#include <QWidget>


namespace {

class TPaletteFollower final : public QObject {
public:
    TPaletteFollower(QWidget& window, std::function<void()> changed)
        : QObject(&window), changed_(std::move(changed)) {
        window.installEventFilter(this);
    }

protected:
    // The widget's palette is already the new one when its change is announced.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange && watched == parent()) changed_();
        return false;
    }

private:
    std::function<void()> changed_;
};

}  // namespace

QPixmap CompiledPicture(const QString& name) {
    QImageReader reader(QStringLiteral(":/images/") + name, "xpm");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon ApplicationIcon() {
    QIcon drawn(CompiledPicture(QStringLiteral("MAINICON.xpm")));
    const QPixmap sharp = CompiledPicture(QStringLiteral("MAINICON@2x.xpm"));
    if (!sharp.isNull()) drawn.addPixmap(sharp);
    // The installed theme icon is drawn from the same pictures; searching the icon themes
    // for it would only cost the start a few milliseconds.
    return drawn;
}

bool WantsDarkPictures(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

QList<QPixmap> MarkerImages(qreal devicePixelRatio, bool dark) {
    const bool sharp = devicePixelRatio > 1.0;
    QPixmap strip = CompiledPicture(
        QStringLiteral("EXPMGR_STATE%1%2.xpm")
            .arg(dark ? QStringLiteral("-dark") : QString(), sharp ? QStringLiteral("@2x") : QString()));
    QList<QPixmap> images;
    if (strip.isNull()) return images;
    // The strip's olive background is what the cut images leave transparent.
    strip.setMask(strip.createMaskFromColor(QColor(128, 128, 0)));
    const int side = sharp ? 32 : 16;
    for (int x = 0; x + side <= strip.width(); x += side) {
        QPixmap image = strip.copy(x, 0, side, side);
        image.setDevicePixelRatio(sharp ? 2.0 : 1.0);
        images.append(image);
    }
    return images;
}

void FollowPalette(QWidget& window, std::function<void()> changed) {
    new TPaletteFollower(window, std::move(changed));
}
