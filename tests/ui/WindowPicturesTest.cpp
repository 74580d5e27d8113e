// The compiled-in pictures: on a screen scaled by 2 each has its own drawing at twice the
// size, not the 16 x 16 picture blown up; for a dark theme each has a drawing whose shapes
// stand out from a dark window, where the light drawings' black ones vanish.

#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QtTest>
#include <cmath>

#include "ui/ToolbarPictures.h"
#include "ui/WindowPictures.h"

namespace {

QImage Plain(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The picture Qt would show had it only the small one: every pixel doubled.
QImage BlownUp(const QPixmap& small) {
    return Plain(small).scaled(small.size() * 2, Qt::IgnoreAspectRatio);
}

double Luminance(QRgb colour) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

// The contrast ratio of two colours, 1 (none) to 21 (black on white).
double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The opaque pixels along the picture's outline, those that meet the background (a
// transparent neighbour, diagonals included, or the picture's border): what has to stand
// out from the window the picture is drawn on.
QList<QPoint> Outline(const QImage& image) {
    QList<QPoint> outline;
    const auto clear = [&](int x, int y) {
        return x < 0 || y < 0 || x >= image.width() || y >= image.height() || qAlpha(image.pixel(x, y)) == 0;
    };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (clear(x, y)) continue;
            bool meets = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) meets = meets || clear(x + dx, y + dy);
            if (meets) outline << QPoint(x, y);
        }
    return outline;
}

QImage Alpha(const QImage& image) {
    return image.convertToFormat(QImage::Format_Alpha8);
}

// The window colours of dark themes, from a near-black one to a lighter grey.
const QRgb kDarkWindows[] = {qRgb(30, 30, 30), qRgb(49, 54, 59), qRgb(53, 53, 53)};
constexpr double kLeastContrast = 3.0;

}  // namespace

class WindowPicturesTest : public QObject {
    Q_OBJECT
private slots:
    void IconsHaveSharpDrawings_data();
    void IconsHaveSharpDrawings();
    void MarkerImagesForEachPixelRatio_data();
    void MarkerImagesForEachPixelRatio();
    void darkPalettesTakeTheDarkDrawings();
    void darkDrawingsStandOutFromADarkWindow_data();
    void darkDrawingsStandOutFromADarkWindow();
};

void WindowPicturesTest::IconsHaveSharpDrawings_data() {
    QTest::addColumn<QIcon>("icon");
    QTest::addColumn<int>("side");
    for (bool dark : {false, true})
        for (int button = 1; button <= 7; ++button)
            QTest::newRow(qPrintable(QString("SpeedButton%1%2").arg(button).arg(dark ? " dark" : "")))
                << ToolbarPicture(button, dark) << 16;
    QTest::newRow("application icon") << ApplicationIcon() << 32;
}

void WindowPicturesTest::IconsHaveSharpDrawings() {
    QFETCH(QIcon, icon);
    QFETCH(int, side);
    const QPixmap small = icon.pixmap(QSize(side, side), 1.0);
    const QPixmap sharp = icon.pixmap(QSize(side, side), 2.0);
    QCOMPARE(small.size(), QSize(side, side));
    QCOMPARE(sharp.size(), QSize(2 * side, 2 * side));
    QCOMPARE(sharp.devicePixelRatio(), 2.0);
    QVERIFY2(Plain(sharp) != BlownUp(small), "the 2x picture is the small one blown up");
}

void WindowPicturesTest::MarkerImagesForEachPixelRatio_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void WindowPicturesTest::MarkerImagesForEachPixelRatio() {
    QFETCH(bool, dark);
    const QList<QPixmap> small = MarkerImages(1.0, dark);
    const QList<QPixmap> sharp = MarkerImages(2.0, dark);
    QCOMPARE(small.size(), 4);
    QCOMPARE(sharp.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(small[i].size(), QSize(16, 16));
        QCOMPARE(sharp[i].size(), QSize(32, 32));
        // Both take the room of 16 x 16 in the grid.
        QCOMPARE(sharp[i].deviceIndependentSize(), QSizeF(16, 16));
        QVERIFY(Plain(sharp[i]) != BlownUp(small[i]));
        // The strip's olive background is see-through in both.
        QCOMPARE(qAlpha(Plain(small[i]).pixel(15, 15)), 0);
        QCOMPARE(qAlpha(Plain(sharp[i]).pixel(31, 31)), 0);
    }
}

void WindowPicturesTest::darkPalettesTakeTheDarkDrawings() {
    const struct {
        QColor window;
        bool dark;
    } cases[] = {
        {QColor(239, 239, 239), false},  // the usual light themes
        {QColor(255, 255, 255), false}, {QColor(150, 150, 150), false},
        {QColor(53, 53, 53), true},  // the usual dark themes
        {QColor(30, 30, 30), true},     {QColor(49, 54, 59), true},
    };
    for (const auto& c : cases) {
        QPalette palette;
        palette.setColor(QPalette::Window, c.window);
        QVERIFY2(WantsDarkPictures(palette) == c.dark, qPrintable(c.window.name()));
    }
}

void WindowPicturesTest::darkDrawingsStandOutFromADarkWindow_data() {
    QTest::addColumn<QImage>("light");
    QTest::addColumn<QImage>("dark");
    QTest::addColumn<bool>("lightVanishes");
    for (qreal ratio : {1.0, 2.0}) {
        const QString scale = ratio > 1 ? QStringLiteral(" @2x") : QString();
        for (int button = 1; button <= 7; ++button) {
            // The pictures with black shapes against the background: the door's frame, the
            // squares of the rows, the "!".
            const bool blackOutline = button == 1 || button == 2 || button == 3 || button == 4 || button == 6;
            QTest::newRow(qPrintable(QString("SpeedButton%1%2").arg(button).arg(scale)))
                << Plain(ToolbarPicture(button, false).pixmap(QSize(16, 16), ratio))
                << Plain(ToolbarPicture(button, true).pixmap(QSize(16, 16), ratio)) << blackOutline;
        }
        const QList<QPixmap> light = MarkerImages(ratio, false), dark = MarkerImages(ratio, true);
        for (int i = 0; i < light.size() && i < dark.size(); ++i)
            QTest::newRow(qPrintable(QString("marker %1%2").arg(i).arg(scale)))
                << Plain(light[i]) << Plain(dark[i]) << (i <= 1);  // the tick's dark green rim
    }
}

void WindowPicturesTest::darkDrawingsStandOutFromADarkWindow() {
    QFETCH(QImage, light);
    QFETCH(QImage, dark);
    QFETCH(bool, lightVanishes);
    QVERIFY(!light.isNull() && !dark.isNull());
    // The same shapes, only coloured for the other background.
    QCOMPARE(Alpha(dark), Alpha(light));
    const QList<QPoint> outline = Outline(light);
    QVERIFY(!outline.isEmpty());
    int faint = 0;
    for (QRgb window : kDarkWindows) {
        for (const QPoint& at : outline) {
            faint += Contrast(light.pixel(at), window) < kLeastContrast;
            const double contrast = Contrast(dark.pixel(at), window);
            QVERIFY2(contrast >= kLeastContrast,
                     qPrintable(QString("pixel (%1, %2) %3 on %4: contrast %5")
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(QColor(dark.pixel(at)).name(), QColor(window).name())
                                    .arg(contrast)));
        }
    }
    // Where the light drawing has shapes that vanish on a dark window, it shows.
    if (lightVanishes) QVERIFY(faint > 0);
}

QTEST_MAIN(WindowPicturesTest)
#include "WindowPicturesTest.moc"
