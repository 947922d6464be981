/*
 * Checks that windows, menus and menu bars already built get their texts replaced from a language
 * pack. The fixture writes a small pack to a temporary folder, loads it and installs it for the
 * whole process; each test then builds widgets with English texts, runs the translator over them
 * and compares. The last test uses the pack built into the program instead, so it picks a locale
 * and removes the pack itself.
 */
#include "ui/WindowTranslator.h"

#include "app/LanguagePack.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class WindowTranslatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile file(dir.filePath("pt.lng"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file starts with a UTF-8 byte order mark and two header lines; after that each
        // source text stands in brackets with its translation on the next line. The literals are
        // split before "es" because a hex escape takes every hex digit that follows, and "e" is
        // one.
        file.write("\xEF\xBB\xBFLanguage Pack\n"
                   "Language: Portugu\xC3\xAAs\n"
                   "[Options]\nOp\xC3\xA7\xC3\xB5" "es\n"
                   "[Name:]\nNome:\n"
                   "[&Yes]\n&Sim\n"
                   "[Remember]\nLembrar\n"
                   "[Account]\nConta\n"
                   "[Read only]\nSomente leitura\n"
                   "[Editable]\nEdit\xC3\xA1vel\n"
                   "[5]\ncinco\n"
                   "[&File]\n&Arquivo\n"
                   "[E&xit]\n&Sair\n"
                   "[&Settings]\n&Configura\xC3\xA7\xC3\xB5" "es\n");
        // Closing flushes the buffered text, which load then reads through the file's name.
        file.close();
        auto pack = std::make_unique<LanguagePack>();
        ASSERT_EQ(pack->load(file.fileName()), LanguagePack::Loaded);
        LanguagePack::install(std::move(pack));
    }

    // The installed pack is shared by the process, so leaving it would translate the texts of
    // later tests.
    void TearDown() override { LanguagePack::uninstall(); }

    QTemporaryDir dir;
};

TEST_F(WindowTranslatorTest, WindowTitleAndControls)
{
    QDialog window;
    window.setWindowTitle("Options");
    auto *label = new QLabel("Name:", &window);
    auto *untranslated = new QLabel("No entry", &window);
    auto *button = new QPushButton("&Yes", &window);
    auto *group = new QGroupBox("Account", &window);
    auto *check = new QCheckBox("Remember", group);
    auto *readOnly = new QLineEdit("Read only", &window);
    readOnly->setReadOnly(true);
    auto *editable = new QLineEdit("Editable", &window);
    auto *combo = new QComboBox(&window);
    // The pack has an entry for this word, so an unchanged item shows that combo boxes are left
    // alone, not that a translation was lacking. The editable line edit uses the same word for the
    // same reason.
    combo->addItem("Editable");
    auto *spin = new QSpinBox(&window);
    // The pack turns "5" into "cinco", and the box is read-only like the translated line edit. It
    // must still show its number.
    spin->setValue(5);
    spin->setReadOnly(true);

    WindowTranslator::translateWindow(&window);
    WindowTranslator::translateControls(&window);

    const struct {
        const char *what;
        QString actual;
        QString expected;
    } cases[] = {
        {"title", window.windowTitle(), QStringLiteral("Op\u00E7\u00F5es")},
        {"label", label->text(), "Nome:"},
        {"label without entry", untranslated->text(), "No entry"},
        {"push button", button->text(), "&Sim"},
        {"group box", group->title(), "Conta"},
        {"check box in group", check->text(), "Lembrar"},
        {"read-only line edit", readOnly->text(), "Somente leitura"},
        {"editable line edit", editable->text(), "Editable"},
        {"combo box item", combo->itemText(0), "Editable"},
        {"read-only spin box", spin->text(), "5"},
    };
    // The trace names the row in a failure message, since all rows share one check.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST_F(WindowTranslatorTest, MenuKeepsAcceleratorsAndActions)
{
    QMenu menu;
    // The pack knows only "&Settings"; the part from the tab on is the shortcut, which is set
    // aside for the lookup and put back after it.
    QAction *settings = menu.addAction("&Settings\tCtrl+P");
    settings->setData(42);
    menu.addSeparator();
    QAction *unknown = menu.addAction("Unknown\tF1");
    QMenu *file = menu.addMenu("&File");
    QAction *exit = file->addAction("E&xit");

    WindowTranslator::translateMenu(&menu);

    EXPECT_EQ(settings->text(), QStringLiteral("&Configura\u00E7\u00F5es\tCtrl+P"));
    EXPECT_EQ(settings->data().toInt(), 42);
    // The same action with its data shows that the menu is changed in place and not rebuilt, so
    // pointers to its actions stay good.
    EXPECT_EQ(menu.actions().first(), settings);
    EXPECT_EQ(unknown->text(), "Unknown\tF1");
    EXPECT_EQ(file->title(), "&Arquivo");
    EXPECT_EQ(exit->text(), "&Sair");
}

TEST_F(WindowTranslatorTest, MenuBar)
{
    QMenuBar bar;
    QMenu *file = bar.addMenu("&File");
    QAction *exit = file->addAction("E&xit");
    file->addMenu(file);  // a cycle must not hang the walk

    WindowTranslator::translateMenuBar(&bar);

    EXPECT_EQ(file->title(), "&Arquivo");
    EXPECT_EQ(exit->text(), "&Sair");
}

}  // namespace

namespace {

// The built-in pack travels inside the program and is chosen by the locale.
TEST(EmbeddedPackTest, PortugueseLocaleLoadsTheBuiltInPack)
{
    qputenv("BRISAVOZ_LANG", "pt_BR.UTF-8");
    EXPECT_TRUE(loadEmbeddedPackForLocale());
    EXPECT_EQ(Translate(QStringLiteral("Exit")), QStringLiteral("Sair"));
    EXPECT_EQ(Translate(QStringLiteral("Unable to initialize network sockets.")),
              QStringLiteral("Não foi possível inicializar os sockets de rede."));
    // Removed before the next locale is tried: German has no built-in pack, and "Exit" must then
    // come back as it is.
    LanguagePack::uninstall();

    qputenv("BRISAVOZ_LANG", "de_DE");
    EXPECT_FALSE(loadEmbeddedPackForLocale());
    EXPECT_EQ(Translate(QStringLiteral("Exit")), QStringLiteral("Exit"));
    // The variable outlives this test, so it is set to English for whatever runs next in the
    // process.
    qputenv("BRISAVOZ_LANG", "en_US");
}

}  // namespace
