// Text widths as sums of advances: both ways of adding up (byte by byte, 64 bytes at a
// time) against a plain sum, at the lengths and bytes where they could part ways.
#include <QtTest>

#include <random>
#include <string>
#include <vector>

#include "AdvanceSums.h"

namespace {

// The width as the definition says it: every advance added, rounded to a pixel; -1 as
// soon as one byte has to be measured whole.
int PlainWidth(const std::array<std::uint32_t, 256>& advance64, std::string_view text) {
    std::uint64_t sum = 0;
    for (unsigned char byte : text) {
        if (advance64[byte] == TAdvanceSums::kMeasureWhole) return -1;
        sum += advance64[byte];
    }
    return static_cast<int>((sum + 32) >> 6);
}

// Advances like a proportional font's (1/64 pixel), every 23rd byte measured whole.
std::array<std::uint32_t, 256> FontLike() {
    std::array<std::uint32_t, 256> advance64{};
    for (std::uint32_t byte = 0; byte < 256; ++byte)
        advance64[byte] = byte % 23 == 0 ? TAdvanceSums::kMeasureWhole : 190 + (byte * 37) % 520;
    return advance64;
}

std::vector<std::string> Texts(const std::array<std::uint32_t, 256>& advance64) {
    std::mt19937 random(20041214);
    std::vector<std::string> texts{"", std::string(1, '\0')};
    // Every length around the 64-byte blocks, of bytes that all add up.
    for (std::size_t length = 1; length <= 200; ++length) {
        std::string text;
        while (text.size() < length) {
            const auto byte = static_cast<unsigned char>(random());
            if (advance64[byte] != TAdvanceSums::kMeasureWhole) text.push_back(static_cast<char>(byte));
        }
        texts.push_back(text);
        // The same with one byte to be measured whole, at the start, the end and in between.
        for (std::size_t at : {std::size_t{0}, length - 1, length / 2}) {
            std::string marked = text;
            marked[at] = static_cast<char>(23);
            texts.push_back(marked);
        }
    }
    texts.push_back(std::string(100000, '\xFF'));
    texts.push_back(std::string(100000, 'W') + '\x17');
    return texts;
}

void CompareWithPlain(const TAdvanceSums& sums, const std::array<std::uint32_t, 256>& advance64) {
    const std::vector<std::string> texts = Texts(advance64);
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    std::vector<std::int32_t> widths(views.size(), -2);
    sums.Widths(views.data(), views.size(), widths.data());
    for (std::size_t i = 0; i < views.size(); ++i) {
        QCOMPARE(widths[i], PlainWidth(advance64, views[i]));
        QCOMPARE(sums.Width(views[i]), widths[i]);
    }
}

}  // namespace

class AdvanceSumsTest : public QObject {
    Q_OBJECT
private slots:
    void bothWaysAddUpLikeThePlainSum_data();
    void bothWaysAddUpLikeThePlainSum();
    void advancesTooLargeForTheVectorStayExact();
};

void AdvanceSumsTest::bothWaysAddUpLikeThePlainSum_data() {
    QTest::addColumn<bool>("vector");
    QTest::newRow("byte by byte") << false;
    QTest::newRow("64 bytes at a time") << true;
}

void AdvanceSumsTest::bothWaysAddUpLikeThePlainSum() {
    QFETCH(bool, vector);
    if (vector && !TAdvanceSums::VectorAvailable()) QSKIP("this processor has no 64-byte lookups");
    const auto advance64 = FontLike();
    TAdvanceSums sums(advance64);
    sums.SetVector(vector);
    QCOMPARE(sums.Vector(), vector);
    CompareWithPlain(sums, advance64);
}

void AdvanceSumsTest::advancesTooLargeForTheVectorStayExact() {
    // Advances near 2^32 leave only a byte or two per partial sum, and none fits the
    // vector's two bytes.
    auto advance64 = FontLike();
    for (std::uint32_t byte = 128; byte < 256; ++byte)
        if (advance64[byte] != TAdvanceSums::kMeasureWhole) advance64[byte] = 0xFFFFFF00u - byte;
    TAdvanceSums sums(advance64);
    QVERIFY(!sums.Vector());
    CompareWithPlain(sums, advance64);
}

QTEST_APPLESS_MAIN(AdvanceSumsTest)
#include "AdvanceSumsTest.moc"
