// The compiled-in pictures on a screen scaled by 2: each has its own drawing at twice the
// size, not the 16 x 16 picture blown up.

#include <QImage>
#include <QPixmap>
#include <QtTest>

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

}  // namespace

class WindowPicturesTest : public QObject {
    Q_OBJECT
private slots:
    void IconsHaveSharpDrawings_data();
    void IconsHaveSharpDrawings();
    void MarkerImagesForEachPixelRatio();
};

void WindowPicturesTest::IconsHaveSharpDrawings_data() {
    QTest::addColumn<QIcon>("icon");
    QTest::addColumn<int>("side");
    for (int button = 1; button <= 7; ++button)
        QTest::newRow(qPrintable(QString("SpeedButton%1").arg(button))) << ToolbarPicture(button) << 16;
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

void WindowPicturesTest::MarkerImagesForEachPixelRatio() {
    const QList<QPixmap> small = MarkerImages(1.0);
    const QList<QPixmap> sharp = MarkerImages(2.0);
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

QTEST_MAIN(WindowPicturesTest)
#include "WindowPicturesTest.moc"
