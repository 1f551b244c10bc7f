/*
 * Exercises the application's hand-drawn widgets through real windows: theme and gradient buttons,
 * the hyperlink, the image header, the owner-drawn menu, the standard menus and the resource
 * cursors. Each test builds a window and hands it to Show, which keeps it in m_window and waits
 * for activation. The test then drives it with real or synthetic mouse, focus and enter events and
 * checks state or grabbed pixels. Expected colours come from PaintRules, so the widgets and the
 * pure colour rules must agree. cleanup destroys the window and clears the hyperlink opener
 * between tests.
 */
#include "CFlatMenuStyle.h"
#include "CGradientButton.h"
#include "CHyperLink.h"
#include "CImageHeader.h"
#include "COwnerDrawMenu.h"
#include "CThemeApi.h"
#include "CThemeButton.h"
#include "PaintRules.h"
#include "ResourceIcons.h"
#include "ResourceIds.h"
#include "StandardMenus.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

class TestLookControls : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void hoverFollowsTheMouse();
    void disablingAFocusedButtonMovesTheFocus();
    void linkClicks_data();
    void linkClicks();
    void dialogButtonFrames_data();
    void dialogButtonFrames();
    void labelsFitTheirButtons_data();
    void labelsFitTheirButtons();
    void themeButtonFaces_data();
    void themeButtonFaces();
    void menuDrawsBandAndSelection();
    void headerTitlesSitAtTheLeft();
    void darkPaletteTextOnFixedFaces();
    void cursorsAreMadeOnceAndQuietly();
    void standardMenusAreFlatAndChinese();

private:
    QWidget* Show(QWidget* window);
    std::unique_ptr<QWidget> m_window;
};

QWidget* TestLookControls::Show(QWidget* window) {
    // Taking ownership here lets cleanup delete the window even when a check fails early.
    m_window.reset(window);
    window->show();
    window->activateWindow();
    // A window that never becomes active only logs a warning; tests that need focus then fail on
    // their own checks.
    if (!QTest::qWaitForWindowActive(window))
        qWarning("window not active");
    return window;
}

void TestLookControls::cleanup() {
    m_window.reset();
    // linkClicks installs an opener that captures its local list by reference, so the opener is
    // cleared once that list is gone.
    CHyperLink::SetOpener(nullptr);
}

void TestLookControls::hoverFollowsTheMouse() {
    auto* window = new QWidget;
    window->resize(300, 100);
    auto* button = new CThemeButton(QStringLiteral("搜索"), window);
    button->setGeometry(10, 10, 80, 30);
    Show(window);

    // Moves are sent to the window, and the button must pick up hover from what Qt routes to it;
    // QTRY allows time for that delivery.
    QTest::mouseMove(window, QPoint(50, 25));
    QTRY_VERIFY(button->IsHot());
    QTest::mouseMove(window, QPoint(250, 80));
    QTRY_VERIFY(!button->IsHot());

    // Entering with the left button held (a drag from elsewhere) does not light it.
    QMouseEvent drag(QEvent::MouseMove, QPointF(40, 15), button->mapToGlobal(QPointF(40, 15)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // The event goes straight to the button with no button changing but the left one held, which
    // is how a drag from elsewhere arrives.
    QApplication::sendEvent(button, &drag);
    QVERIFY(!button->IsHot());
}

void TestLookControls::disablingAFocusedButtonMovesTheFocus() {
    auto* window = new QWidget;
    auto* layout = new QVBoxLayout(window);
    CThemeButton* buttons[3];
    for (CThemeButton*& button : buttons) {
        button = new CThemeButton(QStringLiteral("试听"), window);
        layout->addWidget(button);
    }
    Show(window);
    buttons[1]->setFocus();
    QTRY_VERIFY(buttons[1]->hasFocus());
    // Disabling the focused middle button must pass focus on to the next one in the chain and
    // leave it cold.
    buttons[1]->setEnabled(false);
    QTRY_VERIFY(buttons[2]->hasFocus());
    QVERIFY(!buttons[1]->IsHot());
}

void TestLookControls::linkClicks_data() {
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<bool>("opens");
    // The text "x.org" is narrow; the control is 300 wide.
    QTest::newRow("inside the text") << QPoint(3, 5) << QPoint(4, 6) << true;
    QTest::newRow("inside the control, outside the text")
        << QPoint(280, 5) << QPoint(280, 5) << false;
    QTest::newRow("pressed inside, released outside") << QPoint(3, 5) << QPoint(280, 5) << false;
    QTest::newRow("pressed outside, released inside") << QPoint(280, 5) << QPoint(3, 5) << false;
}

void TestLookControls::linkClicks() {
    QFETCH(QPoint, press);
    QFETCH(QPoint, release);
    QFETCH(bool, opens);
    QStringList opened;
    // The opener replaces real link opening and records each address, so the test sees whether a
    // click would open the link.
    CHyperLink::SetOpener([&opened](const QString& address) { opened << address; });
    auto* window = new QWidget;
    window->resize(320, 60);
    auto* edit = new QLineEdit(window);
    edit->setGeometry(0, 30, 100, 24);
    auto* link = new CHyperLink(1012, QStringLiteral("x.org"), window);
    link->SetUrl(QStringLiteral("https://x.org/"));
    link->setGeometry(0, 0, 300, 24);
    Show(window);
    // Focus starts in the line edit, so the last check shows whether the press moved focus to the
    // link.
    edit->setFocus();
    // Presses at x 3 or 4 land on the text and at 280 outside it only while the text ends left of
    // 100.
    QVERIFY(link->TextRect().right() < 100);
    QSignalSpy clicked(link, &CHyperLink::clicked);

    QTest::mousePress(link, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseRelease(link, Qt::LeftButton, Qt::NoModifier, release);
    // Only a press and a release that are both on the text count: then clicked fires once and the
    // opener gets the URL.
    QCOMPARE(clicked.size(), opens ? 1 : 0);
    QCOMPARE(opened, opens ? QStringList{QStringLiteral("https://x.org/")} : QStringList());
    // The link takes focus only when pressed on its text, whatever the release point.
    QCOMPARE(link->hasFocus(), press.x() < 100);
}

void TestLookControls::dialogButtonFrames_data() {
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<QColor>("leftEdge");
    // Hover wins over focus: both hovered rows expect the same orange edge.
    QTest::newRow("hovered: orange") << true << false << QColor(250, 196, 88);
    QTest::newRow("hovered and focused: orange") << true << true << QColor(250, 196, 88);
    QTest::newRow("focused only: blue") << false << true << QColor(153, 198, 252);
    // With no frame drawn, the pixel shows the face itself: y 15 lies 13 rows into the 26-row face
    // of a 30-high button that starts two pixels in, neither hovered nor highlighted.
    QTest::newRow("neither: the face")
        << false << false
        << PaintRules::GradientButtonStep(PaintRules::GradientButtonStepOfRow(13, 26), false,
                                          false);
}

void TestLookControls::dialogButtonFrames() {
    QFETCH(bool, hovered);
    QFETCH(bool, focused);
    QFETCH(QColor, leftEdge);
    auto* window = new QWidget;
    auto* layout = new QVBoxLayout(window);
    auto* button = new CGradientButton(QStringLiteral("确定"), window);
    button->setFixedSize(90, 30);
    auto* other = new CGradientButton(QStringLiteral("取消"), window);
    layout->addWidget(button);
    layout->addWidget(other);
    Show(window);
    (focused ? button : other)->setFocus();
    QTRY_COMPARE(button->hasFocus(), focused);
    if (hovered) {
        // A synthetic enter event sets the hover state without moving the real cursor.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(button, &enter);
    }
    QCOMPARE(button->IsHovered(), hovered);
    const QImage image = button->grab().toImage();
    // The face starts two pixels in; the left frame line is three wide there.
    QCOMPARE(image.pixelColor(2, 15), leftEdge);
}

void TestLookControls::labelsFitTheirButtons_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("shrunk");
    QTest::addColumn<bool>("fits");
    // The main window's buttons are 77 x 26 with a 16-pixel icon.
    QTest::newRow("two characters keep the font") << "搜索" << 140 << false << true;
    QTest::newRow("four characters fit") << "加入播放" << 173 << false << true;
    QTest::newRow("no icon leaves room for four") << "加入播放" << 0 << false << true;
    QTest::newRow("latin letters") << "MP3" << 147 << false << true;
    // The label font is reduced, yet the text still does not fit, so this row expects fits to be
    // false.
    QTest::newRow("too long is only drawn smaller") << "加入播放列表和收藏" << 173 << true << false;
}

void TestLookControls::labelsFitTheirButtons() {
    QFETCH(QString, text);
    QFETCH(int, icon);
    QFETCH(bool, shrunk);
    QFETCH(bool, fits);
    QWidget window;
    QFont font = window.font();
    font.setPointSize(9);
    window.setFont(font);
    auto* button = new CThemeButton(text, &window);
    button->SetIcon(icon);
    button->setGeometry(0, 0, 77, 26);
    const QRect inner = button->InnerRect();
    // Pressing may move the label, so both states must keep it strictly inside the inner
    // rectangle.
    for (const bool pressed : {false, true}) {
        button->setDown(pressed);
        const QRect labelRect = button->LabelRect();
        QVERIFY2(inner.left() < labelRect.left() && labelRect.right() < inner.right(),
                 pressed ? "pressed" : "released");
        const QFont label = button->LabelFont();
        // fits compares the text's width in the label font with the label rectangle; shrunk
        // compares that font's size with the button's 9 points.
        QCOMPARE(QFontMetrics(label).horizontalAdvance(text) <= labelRect.width(), fits);
        QCOMPARE(label.pointSizeF() < button->font().pointSizeF(), shrunk);
    }
}

void TestLookControls::themeButtonFaces_data() {
    QTest::addColumn<bool>("themed");
    QTest::newRow("no theme: gradient face") << false;
    QTest::newRow("desktop style: its push button") << true;
}

void TestLookControls::themeButtonFaces() {
    QFETCH(bool, themed);
    // The windows style is handed to CThemeApi in the themed row; nullptr in the other row leaves
    // the button on its own gradient face.
    std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("windows")));
    const CThemeApi theme(themed ? style.get() : nullptr);
    auto* window = new QWidget;
    window->resize(200, 60);
    auto* button = new CThemeButton(QString(), window);
    button->setGeometry(10, 10, 60, 30);
    button->SetThemeApi(&theme);
    Show(window);
    QCOMPARE(button->IsThemed(), themed);
    const QImage image = button->grab().toImage();
    // From white at the top towards RGB(210, 220, 230): over 30 rows blue's
    // integer step is 25 / 30 = 0, so blue stays 255 all the way down.
    const QColor top = image.pixelColor(30, 3);
    const QColor bottom = image.pixelColor(30, 26);
    if (themed) {
        // A themed face comes from the style, and the test expects it to be one colour from top to
        // bottom.
        QCOMPARE(top, bottom);
    } else {
        // Red and green fall one per row (45 / 30 and 35 / 30 are both 1), giving 255 - 3 = 252 at
        // y 3 and 255 - 26 = 229 at y 26.
        QCOMPARE(top, QColor(252, 252, 255));
        QCOMPARE(bottom, QColor(229, 229, 255));
    }
}

void TestLookControls::menuDrawsBandAndSelection() {
    COwnerDrawMenu menu;
    QAction* first = menu.addAction(QStringLiteral("下载所选文件"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("全部选择"))->setEnabled(false);
    menu.popup(QPoint(10, 10));
    // The menu must be exposed before actionGeometry and grab give laid-out values.
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    // Making the first item active draws it selected in the grab below.
    menu.setActiveAction(first);
    const QRect item = menu.actionGeometry(first);
    // Items are at least four pixels taller than the icon, and the separator is shorter than an
    // item.
    QVERIFY(item.height() >= CFlatMenuStyle::kIconHeight + 4);
    QVERIFY(menu.actionGeometry(menu.actions()[1]).height() < item.height());

    // The expected colours are computed by PaintRules from the menu's own palette, so the pixels
    // below must match them under any desktop palette.
    const PaintRules::MenuColours colours = PaintRules::MenuColoursFor(
        menu.palette().color(QPalette::Button), menu.palette().color(QPalette::Window),
        menu.palette().color(QPalette::Highlight), menu.palette().color(QPalette::WindowText));
    const QImage image = menu.grab().toImage();
    const QRect disabled = menu.actionGeometry(menu.actions()[2]);
    // The left edge of an item shows the band and its inside shows the area, even for a disabled
    // item; near the right end of the selected item the fill is the selection, and the column
    // before last is the frame.
    QCOMPARE(image.pixelColor(disabled.left() + 2, disabled.center().y()), colours.band);
    QCOMPARE(image.pixelColor(disabled.right() - 3, disabled.center().y()), colours.area);
    QCOMPARE(image.pixelColor(item.right() - 5, item.center().y()), colours.selection);
    QCOMPARE(image.pixelColor(item.right() - 1, item.center().y()), colours.selectionFrame);
    menu.close();
}

namespace {
// The leftmost column of the area holding a dark pixel, or -1.
int LeftmostDarkColumn(const QImage& image, const QRect& area) {
    // Columns form the outer loop, so the first column holding any pixel with grey below 100 wins,
    // wherever in that column the pixel lies.
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 100)
                return x;
    return -1;
}
} // namespace

void TestLookControls::headerTitlesSitAtTheLeft() {
    auto* view = new QTreeView;
    view->setHeader(new CImageHeader(view));
    QStandardItemModel model(1, 2);
    model.setHorizontalHeaderLabels({QString(), QStringLiteral("MMMM")});
    view->setModel(&model);
    view->setColumnWidth(0, 30);
    view->setColumnWidth(1, 300);
    view->resize(400, 100);
    QPalette palette = view->palette();
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Button, Qt::white);
    view->setPalette(palette);
    Show(view);
    const QImage image = view->header()->grab().toImage();
    // The scan starts past the 30-pixel first column and stays 2 pixels off the top and bottom
    // edges, so only column 1's title is found.
    const int title = LeftmostDarkColumn(image, QRect(32, 2, 290, image.height() - 4));
    QVERIFY(title >= 0);
    // A title starting within 40 pixels of its column's left edge counts as left-aligned; "MMMM"
    // centred in a 300-wide column would begin far to the right of that.
    QVERIFY2(title < 30 + 40, qPrintable(QString::number(title)));
}

void TestLookControls::darkPaletteTextOnFixedFaces() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    auto* window = new QWidget;
    window->resize(200, 60);
    window->setPalette(dark);
    auto* button = new CGradientButton(QStringLiteral("确定"), window);
    button->setGeometry(10, 10, 90, 30);
    auto* hover = new CHoverButton(QStringLiteral("搜索"), window);
    hover->setGeometry(100, 10, 90, 30);
    // All three faces of the hover button are set to one fixed light blue, whatever the palette.
    for (const int face :
         {CHoverButton::FaceHot, CHoverButton::FaceFocused, CHoverButton::FaceNormal})
        hover->SetColor(face, QColor(207, 228, 253), false);
    Show(window);
    for (QPushButton* widget :
         {static_cast<QPushButton*>(button), static_cast<QPushButton*>(hover)}) {
        const QImage image = widget->grab().toImage();
        // Dark pixels inside the inset area mean the label was drawn dark on the light faces,
        // despite the palette's light ButtonText.
        QVERIFY2(LeftmostDarkColumn(image, image.rect().adjusted(8, 7, -8, -7)) >= 0,
                 qPrintable(widget->text()));
    }
}

namespace {
QStringList g_warnings;
void collectWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Debug and info lines are ignored; anything from warnings upward is recorded.
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings.append(message);
}
} // namespace

void TestLookControls::cursorsAreMadeOnceAndQuietly() {
    g_warnings.clear();
    // The previous handler is restored before any check, so a failing comparison logs through it
    // as usual.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarning);
    // Id 0 yields the plain arrow cursor and 99999 is not a resource; neither may print a warning.
    const QCursor plain = ResourceIcons::cursor(0);
    const bool unknownExists = ResourceIcons::exists(99999);
    const QCursor first = ResourceIcons::cursor(Res::IDC_CURSOR_HAND);
    // Asking twice for the hand cursor must give the same pixmap, shown by equal cache keys, so
    // the bitmap is built only once.
    const QCursor second = ResourceIcons::cursor(Res::IDC_CURSOR_HAND);
    qInstallMessageHandler(previous);
    QCOMPARE(plain.shape(), Qt::ArrowCursor);
    QVERIFY(!unknownExists);
    QCOMPARE(g_warnings, QStringList());
    QCOMPARE(first.shape(), Qt::BitmapCursor);
    QCOMPARE(second.pixmap().cacheKey(), first.pixmap().cacheKey());
}

void TestLookControls::standardMenusAreFlatAndChinese() {
    // After Install on the application, the standard context menu of a QLineEdit gets the flat
    // menu style.
    StandardMenus::Install(*qApp);
    QLineEdit edit(QStringLiteral("文字"));
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    menu->ensurePolished();
    QCOMPARE(menu->style(), COwnerDrawMenu::FlatStyle());
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    // The menu's labels must include the text 复制; when they don't, all of them are printed.
    QVERIFY2(texts.join(QLatin1Char(' ')).contains(QStringLiteral("复制")),
             qPrintable(texts.join(QLatin1Char(' '))));
}

QTEST_MAIN(TestLookControls)
#include "tst_lookcontrols.moc"
