// Writes PNG pictures of the main window on both tabs, of each dialog and of a
// context menu into the directory given, with rows from the demo engine's
// samples, so the program's look can be checked by eye at any scaling.

#include "CAboutDlg.h"
#include "CCoolTabCtrl.h"
#include "CGradientButton.h"
#include "CImportOrderDlg.h"
#include "CLibraryList.h"
#include "CLibraryTree.h"
#include "CMainDlg.h"
#include "CMusicListCtrl.h"
#include "CProxyDlg.h"
#include "CSaveAsDlg.h"
#include "CSettingsDlg.h"
#include "CThemeButton.h"
#include "DemoEngineServer.h"
#include "DownloadJob.h"
#include "LibraryImport.h"
#include "LibraryTreeModel.h"
#include "ProgramLocations.h"
#include "ResourceIcons.h"
#include "ResourceIds.h"
#include "ResultListModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Set once by main from the first argument before any picture is taken; save writes every file
// under it.
QString g_outDir;

// Waits 50 ms so pending layout and paint events run, renders the widget off screen with grab, and
// writes it to name plus ".png". It logs the path whether or not the write worked, and main folds
// the returned result into its exit code.
bool save(QWidget* widget, const QString& name) {
    QTest::qWait(50);
    const QString path = QDir(g_outDir).filePath(name + ".png");
    const bool saved = widget->grab().save(path);
    qInfo("%s %s", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

void prepareLibrary(const QString& database) {
    // QFile::copy does not overwrite, so this relies on the database not existing yet, as is the
    // case in a fresh temporary directory.
    QFile::copy(QStringLiteral(MELODEX_TEMPLATE_DB), database);
    // Owner read and write are set whatever permissions the copy carried over, so the tree and the
    // import below can write to the file.
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    LibraryTreeModel tree;
    tree.LoadTree(database);
    // Three nodes go under the root: a topic, an artist index and an album index, each named by
    // setData.
    const QModelIndex topic = tree.NewNode(tree.RootIndex(), NodeKind::Topic);
    tree.setData(topic, QStringLiteral("我的收藏"));
    tree.setData(tree.NewNode(tree.RootIndex(), NodeKind::ArtistIndex), QStringLiteral("林"));
    tree.setData(tree.NewNode(tree.RootIndex(), NodeKind::AlbumIndex), QStringLiteral("春天"));
    QStringList paths;
    // The sample files are collected and imported under the class id of the new topic node, so the
    // library tab shows real rows under it.
    LibraryImport::CollectMusicFiles(QStringLiteral(MELODEX_SAMPLES_DIR), paths);
    LibraryImport::ImportFiles(database, paths, LibraryTreeModel::ClassIdOf(topic));
}

// Appends four fixed rows. Row n gets size "(3+n).2M", a URL ending in n.mp3 and 3 + 2n as its
// last field; the braced list is evaluated left to right, so n++ comes after the other uses. The
// third row (n = 2), for example, gets "5.2M", ".../2.mp3" and 7.
void fillResults(CMusicListCtrl* list) {
    // The third title is much longer than the others, to show how a column treats text wider than
    // itself.
    const char* titles[][3] = {{"晴天的练习曲", "林晓风", "春天的故事"},
                               {"夜空中最亮的星", "逃跑计划", "世界"},
                               {"一个很长很长很长的歌曲名字用来看列宽", "合唱团", "精选集"},
                               {"Moonlight Sonata", "Demo Orchestra", "Classics"}};
    int n = 0;
    for (const auto& title : titles)
        list->Model().AppendResult(
            {QString::fromUtf8(title[0]), QString::fromUtf8(title[1]), QString::fromUtf8(title[2]),
             QStringLiteral("%1.2M").arg(3 + n), QStringLiteral("mp3"),
             QStringLiteral("http://127.0.0.1/m/%1.mp3").arg(n), 3 + 2 * n++});
}

void fillDownloads(CMusicListCtrl* list) {
    // Percent and row image: done, downloading, queued, failed, stopped.
    const int rows[][2] = {{100, 2}, {45, 1}, {0, 0}, {12, 3}, {30, 5}};
    const char* titles[] = {"晴天的练习曲", "夜空中最亮的星", "春天的故事", "失败的下载",
                            "停止的下载"};
    ResultListModel& model = list->Model();
    for (int i = 0; i < int(std::size(rows)); ++i) {
        // InsertRow takes position i and the percent, and the row it returns is used for all the
        // calls that follow.
        const int row = model.InsertRow(i, rows[i][0]);
        model.SetText(row, ResultListModel::TitleColumn, QString::fromUtf8(titles[i]));
        model.SetText(row, ResultListModel::ArtistColumn, QStringLiteral("林晓风"));
        model.SetText(row, ResultListModel::AlbumColumn, QStringLiteral("春天"));
        model.SetText(row, ResultListModel::SizeColumn, QStringLiteral("4.1M"));
        model.SetText(row, ResultListModel::TypeColumn, QStringLiteral("mp3"));
        model.SetImage(row, rows[i][1]);
        // As the download manager does: the job's counts, then the bar.
        DownloadJob* job = model.Job(row);
        // With a total of 100, the downloaded count equals the percent, so the downloading row
        // shows 45 of 100.
        job->nTotalSize = 100;
        job->nDownloaded = rows[i][0];
        job->UpdateProgress();
        // The bar is invalidated after UpdateProgress so that it repaints from the job's new
        // counts.
        model.InvalidateBar(row);
    }
}

void switchTab(CMainDlg& dlg, CMainDlg::Tab page) {
    // The tab control is found by its object name, the number of its resource id as text; the
    // click lands on the centre of the page's header, as a user's click would.
    auto* tab = dlg.findChild<CCoolTabCtrl*>(QString::number(Res::IDC_TAB));
    QTest::mouseClick(tab, Qt::LeftButton, {}, tab->Page(int(page)).rcTab.center());
}

bool shootMenu(QWidget* target, const QPoint& at, const QString& name) {
    // Sends a mouse-style context menu event at a point in target's coordinates, then waits 100 ms
    // for the menu to open.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &click);
    QTest::qWait(100);
    bool saved = false;
    // Every visible top-level QMenu is saved under the same name and then closed; if none is open,
    // false is returned.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) {
            // value(0) gives nullptr for a menu with no actions, which leaves no item highlighted.
            menu->setActiveAction(menu->actions().value(0));
            saved = save(menu, name);
            menu->close();
        }
    return saved;
}

// Each button kind in each state: normal, under the mouse, pressed, focused, disabled.
void shootButtonStates(QWidget* owner) {
    // Parented to owner so it draws as the program's widgets do; it is deleted at the end.
    auto* panel = new QDialog(owner);
    auto* grid = new QGridLayout(panel);
    const QStringList states = {QStringLiteral("普通"), QStringLiteral("悬停"),
                                QStringLiteral("按下"), QStringLiteral("焦点"),
                                QStringLiteral("禁用")};
    // There are five columns, one for each state, with the label in grid row 0, a theme button in
    // row 1 and a gradient button in row 2; column 0 stays in its normal state.
    for (int column = 0; column < states.size(); ++column) {
        auto* theme = new CThemeButton(QStringLiteral("加入播放"), panel);
        theme->SetIcon(Res::IDI_ADD_PLAY);
        theme->setFixedSize(77, 26);
        auto* gradient = new CGradientButton(QStringLiteral("确定"), panel);
        grid->addWidget(new QLabel(states[column], panel), 0, column);
        grid->addWidget(theme, 1, column);
        grid->addWidget(gradient, 2, column);
    }
    panel->show();
    if (!QTest::qWaitForWindowExposed(panel))
        qWarning("panel not shown");
    // In each button row, column 1 gets a synthetic enter event so it looks hovered, column 2 is
    // held down and column 4 is disabled.
    for (int row = 1; row <= 2; ++row) {
        auto* hot = qobject_cast<QPushButton*>(grid->itemAtPosition(row, 1)->widget());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), hot->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(hot, &enter);
        qobject_cast<QPushButton*>(grid->itemAtPosition(row, 2)->widget())->setDown(true);
        grid->itemAtPosition(row, 4)->widget()->setEnabled(false);
    }
    // Only one widget can hold focus, so only the gradient button in column 3 shows the focused
    // state.
    grid->itemAtPosition(2, 3)->widget()->setFocus();
    save(panel, QStringLiteral("buttons"));
    delete panel;
}

// Every icon and cursor of the program at 16 and 32 pixels, with its number.
void shootIcons() {
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto* grid = new QGridLayout(&sheet);
    int place = 0;
    // Scans ids 100 to 999 and places each icon that exists in a band of three grid rows and two
    // columns, eight to a band; for place 9, row = 9/8*3 = 3 and column = 9%8*2 = 2.
    for (int id = 100; id < 1000; ++id) {
        if (!ResourceIcons::exists(id))
            continue;
        const QIcon icon = ResourceIcons::icon(id);
        auto* small = new QLabel(&sheet);
        small->setPixmap(icon.pixmap(16, 16));
        auto* large = new QLabel(&sheet);
        large->setPixmap(icon.pixmap(32, 32));
        const int row = place / 8 * 3;
        const int column = place % 8 * 2;
        // The 32-pixel icon spans two rows beside the 16-pixel one, and the id spans both columns
        // below them.
        grid->addWidget(large, row, column, 2, 1);
        grid->addWidget(small, row, column + 1);
        grid->addWidget(new QLabel(QString::number(id), &sheet), row + 2, column, 1, 2);
        ++place;
    }
    sheet.show();
    if (!QTest::qWaitForWindowExposed(&sheet))
        qWarning("icon sheet not shown");
    save(&sheet, QStringLiteral("icons"));
}

// Takes ownership of dialog. A dialog that never shows only gets a warning, is saved all the same
// and is still deleted.
void shootDialog(QDialog* dialog, const QString& name) {
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog))
        qWarning("dialog not shown");
    save(dialog, name);
    dialog->close();
    delete dialog;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The exit code is 2 for a missing argument, 1 when the engine or the window fails or any
    // counted shot fails, and 0 otherwise.
    if (argc < 2) {
        qWarning("usage: %s OUTPUT_DIR", argv[0]);
        return 2;
    }
    g_outDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_outDir);

    // The engine must be running before the window is built, since its Base() is passed in the
    // options.
    DemoEngineServer engine;
    if (!engine.Start())
        return 1;
    // The temporary folder holds the library database and the resolved program locations, and it
    // is removed when main returns.
    QTemporaryDir dir;
    prepareLibrary(dir.filePath(QStringLiteral("FileInfo.fif")));

    CMainDlg dlg(
        ProgramLocations::resolve(dir.filePath(QStringLiteral("melodex")), dir.path(), dir.path()),
        CMainDlg::Options{SecretStore::Backend::FileOnly, engine.Base(),
                          QStringLiteral("fakesink")});
    dlg.SetProcessEnd([](int) {});
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return 1;
    // The rows are filled only after the window is exposed, so the first picture shows them laid
    // out.
    fillResults(dlg.ResultList());
    fillDownloads(dlg.DownloadList());
    dlg.ResultList()->setCurrentIndex(dlg.ResultList()->model()->index(1, 1));

    // ok collects the window shots and the two menus; the buttons, icons and dialog shots are not
    // counted in it.
    bool ok = save(&dlg, QStringLiteral("main-search"));
    dlg.resize(640, 480);
    ok &= save(&dlg, QStringLiteral("main-search-small"));
    dlg.resize(1280, 800);
    ok &= save(&dlg, QStringLiteral("main-search-large"));
    // Goes back to a size of at least 760 by 560 before the library shot.
    dlg.resize(dlg.sizeHint().expandedTo(QSize(760, 560)));

    switchTab(dlg, CMainDlg::Tab::Library);
    CLibraryTree* tree = dlg.LibraryTree();
    // Selects the first child of the tree's root and the first library row, so both views show a
    // selection.
    tree->setCurrentIndex(tree->Model().index(0, 0, tree->Model().RootIndex()));
    dlg.LibraryList()->selectRow(0);
    ok &= save(&dlg, QStringLiteral("main-library"));
    // Goes back to the search tab so the result list's viewport is visible for the menu shot.
    switchTab(dlg, CMainDlg::Tab::Search);

    // The result list's context menu and the window's own menu, as a right
    // click opens them.
    ok &= shootMenu(dlg.ResultList()->viewport(), QPoint(40, 30), QStringLiteral("menu-results"));
    ok &= shootMenu(&dlg, QPoint(300, 470), QStringLiteral("menu-window"));

    shootButtonStates(&dlg);
    shootIcons();
    // One AppSettings object is shared by the settings and proxy dialogs.
    AppSettings settings;
    shootDialog(new CAboutDlg(&dlg), QStringLiteral("dialog-about"));
    shootDialog(new CSettingsDlg(
                    settings, [] {}, &dlg),
                QStringLiteral("dialog-settings"));
    shootDialog(new CProxyDlg(
                    settings, [] {}, &dlg),
                QStringLiteral("dialog-proxy"));
    // The save dialog gets the home folder and a fixed file name, plus a naming callback that
    // always returns the same preview name.
    shootDialog(new CSaveAsDlg(
                    {QDir::homePath(), 0, {}, QStringLiteral("晴天的练习曲.mp3")},
                    [](const NamingFlags&) { return QStringLiteral("林晓风-晴天.mp3"); },
                    [](const CSaveAsDlg::Choices&) {}, &dlg),
                QStringLiteral("dialog-save"));
    QStringList paths{QStringLiteral("/music/晴天.mp3"), QStringLiteral("/music/雨天.wma")};
    shootDialog(new CImportOrderDlg(paths, &dlg), QStringLiteral("dialog-import-order"));
    return ok ? 0 : 1;
}
