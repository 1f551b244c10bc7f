/*
 * Checks the pure drawing rules without any widget: PaintRules' gradient rows, lightening, menu
 * colours, readable text, gradient-button steps and link text placement, plus HoverTracker's
 * hot-state machine. Each test is data-driven: it feeds in colours, sizes or event strings and
 * compares exact results. Because of this, the rules' integer steps and truncation show up
 * directly in the expected numbers.
 */
#include "HoverTracker.h"
#include "PaintRules.h"

#include <QTest>

using PaintRules::MenuColours;

class TestPaintRules : public QObject {
    Q_OBJECT
private slots:
    void gradientRows_data();
    void gradientRows();
    void lighten_data();
    void lighten();
    void menuColours_data();
    void menuColours();
    void textUnderADarkPalette_data();
    void textUnderADarkPalette();
    void gradientButtonSteps_data();
    void gradientButtonSteps();
    void linkTextRect_data();
    void linkTextRect();
    void hoverTransitions_data();
    void hoverTransitions();
};

void TestPaintRules::gradientRows_data() {
    QTest::addColumn<QColor>("start");
    QTest::addColumn<QColor>("end");
    QTest::addColumn<int>("height");
    QTest::addColumn<QList<int>>("checkedRows");
    QTest::addColumn<QList<QColor>>("expected");

    // White to the face's blue-grey over 23 rows: steps 45/23=1, 35/23=1, 25/23=1.
    QTest::newRow("classic face") << QColor(255, 255, 255) << QColor(210, 220, 230) << 23
                                  << QList<int>{0, 1, 22}
                                  << QList<QColor>{QColor(255, 255, 255), QColor(254, 254, 254),
                                                   QColor(233, 233, 233)};
    // Upwards runs subtract a negative step; the last row stops short of the end.
    QTest::newRow("pressed runs upwards")
        << QColor(210, 220, 230) << QColor(255, 255, 255) << 10 << QList<int>{0, 9}
        << QList<QColor>{QColor(210, 220, 230), QColor(246, 247, 248)};
    // A face taller than the colour span has integer steps of zero: one colour.
    QTest::newRow("taller than span")
        << QColor(255, 220, 180) << QColor(255, 120, 80) << 200 << QList<int>{0, 199}
        << QList<QColor>{QColor(255, 220, 180), QColor(255, 220, 180)};
    // A single row holds only the start colour.
    QTest::newRow("one row") << QColor(0, 0, 0) << QColor(255, 255, 255) << 1 << QList<int>{0}
                             << QList<QColor>{QColor(0, 0, 0)};
}

void TestPaintRules::gradientRows() {
    QFETCH(QColor, start);
    QFETCH(QColor, end);
    QFETCH(int, height);
    QFETCH(QList<int>, checkedRows);
    QFETCH(QList<QColor>, expected);
    const QList<QColor> rows = PaintRules::GradientRows(start, end, height);
    QCOMPARE(rows.size(), height);
    // Only the listed rows are compared, but the result must have exactly height rows.
    for (int i = 0; i < checkedRows.size(); ++i)
        QCOMPARE(rows[checkedRows[i]], expected[i]);
}

void TestPaintRules::lighten_data() {
    QTest::addColumn<QColor>("color");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("none") << QColor(10, 20, 30) << 0.0 << QColor(10, 20, 30);
    QTest::newRow("all the way") << QColor(10, 20, 30) << 1.0 << QColor(255, 255, 255);
    // Each channel moves the factor's share of the way to 255 and is truncated: 120 + 135 × 0.7 =
    // 214.5 gives 214, and 0 + 255 × 0.7 = 178.5 gives 178.
    QTest::newRow("highlight by 0.7") << QColor(0, 120, 215) << 0.7 << QColor(178, 214, 243);
    // 240 + 15 × 0.35 = 245.25, truncated to 245.
    QTest::newRow("face by 0.35") << QColor(240, 240, 240) << 0.35 << QColor(245, 245, 245);
    QTest::newRow("white stays") << QColor(255, 255, 255) << 0.85 << QColor(255, 255, 255);
    // A factor above 1 acts as 1, so the colour stops at white.
    QTest::newRow("factor clamped") << QColor(100, 100, 100) << 2.0 << QColor(255, 255, 255);
}

void TestPaintRules::lighten() {
    QFETCH(QColor, color);
    QFETCH(double, factor);
    QFETCH(QColor, expected);
    QCOMPARE(PaintRules::Lighten(color, factor), expected);
}

void TestPaintRules::menuColours_data() {
    QTest::addColumn<QColor>("face");
    QTest::addColumn<QColor>("menu");
    QTest::addColumn<QColor>("band");
    QTest::addColumn<QColor>("area");
    QTest::addColumn<QColor>("selection");
    const QColor highlight(0, 120, 215);
    // When face and menu share a colour, the band is the face lightened by 0.35 (240 to 245), the
    // area is white and the selection is the highlight lightened by 0.85. Otherwise the face is
    // the band, the menu colour is the area, and the selection is lightened by 0.7.
    QTest::newRow("face equals menu: lightened band, white area, 0.85")
        << QColor(240, 240, 240) << QColor(240, 240, 240) << QColor(245, 245, 245)
        << QColor(255, 255, 255) << PaintRules::Lighten(highlight, 0.85);
    QTest::newRow("face differs: face band, menu area, 0.7")
        << QColor(212, 208, 200) << QColor(255, 255, 255) << QColor(212, 208, 200)
        << QColor(255, 255, 255) << PaintRules::Lighten(highlight, 0.7);
}

void TestPaintRules::menuColours() {
    QFETCH(QColor, face);
    QFETCH(QColor, menu);
    QFETCH(QColor, band);
    QFETCH(QColor, area);
    QFETCH(QColor, selection);
    const MenuColours colours =
        PaintRules::MenuColoursFor(face, menu, QColor(0, 120, 215), QColor(Qt::black));
    QCOMPARE(colours.band, band);
    QCOMPARE(colours.area, area);
    QCOMPARE(colours.selection, selection);
    // In both rows the selection frame is the unchanged highlight.
    QCOMPARE(colours.selectionFrame, QColor(0, 120, 215));
}

void TestPaintRules::textUnderADarkPalette_data() {
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("preferred");
    QTest::addColumn<QColor>("expected");
    const QColor darkText(20, 20, 20);
    const QColor lightText(230, 230, 230);
    QTest::newRow("light text on a fixed light face turns black")
        << QColor(207, 228, 253) << lightText << QColor(Qt::black);
    QTest::newRow("light text on white turns black")
        << QColor(Qt::white) << lightText << QColor(Qt::black);
    QTest::newRow("dark text on a light face stays") << QColor(Qt::white) << darkText << darkText;
    QTest::newRow("light text on a dark face stays")
        << QColor(40, 40, 40) << lightText << lightText;
    QTest::newRow("dark text on a dark face turns white")
        << QColor(40, 40, 40) << darkText << QColor(Qt::white);
}

void TestPaintRules::textUnderADarkPalette() {
    QFETCH(QColor, background);
    QFETCH(QColor, preferred);
    QFETCH(QColor, expected);
    QCOMPARE(PaintRules::ReadableText(background, preferred), expected);
    // The flat menu of a dark desktop whose face and menu share a colour: a
    // white area and a lightened selection, both need dark text.
    const QColor darkFace(53, 53, 53);
    const MenuColours menu =
        PaintRules::MenuColoursFor(darkFace, darkFace, QColor(42, 130, 218), QColor(230, 230, 230));
    QCOMPARE(menu.text, QColor(Qt::black));
    QCOMPARE(menu.selectedText, QColor(Qt::black));
}

void TestPaintRules::gradientButtonSteps_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("highlighted");
    QTest::addColumn<QColor>("expected");
    // Row 18 of 19 uses step 59: x = 236, y = 241, z = 244.
    QTest::newRow("top row is white") << 0 << 19 << false << false << QColor(255, 255, 255);
    QTest::newRow("bottom row, plain") << 18 << 19 << false << false << QColor(236, 236, 244);
    // Highlighting changes the third channel from z to y, and hovering raises the first two
    // channels from x to y.
    QTest::newRow("bottom row, highlighted") << 18 << 19 << false << true << QColor(236, 236, 241);
    QTest::newRow("bottom row, hovered") << 18 << 19 << true << false << QColor(241, 241, 244);
    QTest::newRow("tall face reaches step 62")
        << 99 << 100 << true << true << QColor(240, 240, 235);
    QTest::newRow("row past the face is clamped")
        << 500 << 19 << false << false << QColor(236, 236, 244);
}

void TestPaintRules::gradientButtonSteps() {
    QFETCH(int, row);
    QFETCH(int, height);
    QFETCH(bool, hovered);
    QFETCH(bool, highlighted);
    QFETCH(QColor, expected);
    const int step = PaintRules::GradientButtonStepOfRow(row, height);
    // Any row maps to a step inside the table, rows beyond the height included.
    QVERIFY(step >= 0 && step < PaintRules::kGradientSteps);
    QCOMPARE(PaintRules::GradientButtonStep(step, hovered, highlighted), expected);
}

void TestPaintRules::linkTextRect_data() {
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QSize>("textSize");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("left") << int(Qt::AlignLeft) << QSize(60, 14) << QRect(0, 0, 60, 14);
    // The text keeps its size and top edge and only x moves: (200 - 60) / 2 = 70 when centred, 200
    // - 60 = 140 when right-aligned.
    QTest::newRow("centre") << int(Qt::AlignHCenter) << QSize(60, 14) << QRect(70, 0, 60, 14);
    QTest::newRow("right") << int(Qt::AlignRight) << QSize(60, 14) << QRect(140, 0, 60, 14);
    QTest::newRow("wider than control")
        << int(Qt::AlignRight) << QSize(300, 40) << QRect(0, 0, 200, 20);
}

void TestPaintRules::linkTextRect() {
    QFETCH(int, alignment);
    QFETCH(QSize, textSize);
    QFETCH(QRect, expected);
    QCOMPARE(PaintRules::LinkTextRect(QRect(0, 0, 200, 20), textSize, Qt::Alignment(alignment)),
             expected);
}

// Each row is a sequence of events; 'o' = move over the button, 'x' = move
// elsewhere, 'd' = move over with the left button held, 'l' = leave, 'i' =
// move over while tracking is not allowed. The expected text lists the hot
// state after each event and whether it asked for a repaint (H/h hot with or
// without repaint, C/c cold likewise).
void TestPaintRules::hoverTransitions_data() {
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("expected");
    QTest::newRow("over lights once") << "oo"
                                      << "Hh";
    QTest::newRow("off restores") << "ox"
                                  << "HC";
    QTest::newRow("leave restores") << "olo"
                                    << "HCH";
    QTest::newRow("dragging in does not light") << "dd"
                                                << "cc";
    // A held left button keeps an already lit button lit, without another repaint.
    QTest::newRow("a drag keeps a lit button lit") << "od"
                                                   << "Hh";
    // Moving over while tracking is not allowed leaves the button cold; the next allowed move
    // lights it with a repaint.
    QTest::newRow("not tracked while inactive") << "io"
                                                << "cH";
    QTest::newRow("leave when cold repaints nothing") << "l"
                                                      << "c";
}

void TestPaintRules::hoverTransitions() {
    QFETCH(QString, events);
    QFETCH(QString, expected);
    HoverTracker tracker;
    QString seen;
    for (const QChar event : events) {
        bool repaint = false;
        // 'l' ends hover tracking; End returns whether a repaint is needed.
        if (event == 'l') {
            repaint = tracker.End();
        } else {
            HoverTracker::Move move;
            // Every letter but 'x' counts as over the button; only 'd' holds the left button, and
            // only 'i' forbids tracking.
            move.overButton = event != 'x';
            move.leftButtonDown = event == 'd';
            move.trackAllowed = event != 'i';
            repaint = tracker.OnMouseMove(move);
        }
        const QChar state = tracker.IsHot() ? 'h' : 'c';
        // The hot state is read after each event, so "Hh" means lit with a repaint, then still lit
        // without one.
        seen += repaint ? state.toUpper() : state;
    }
    QCOMPARE(seen, expected);
}

QTEST_MAIN(TestPaintRules)
#include "tst_paintrules.moc"
