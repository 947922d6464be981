/*
 * Builds the settings dialog, fills its controls from AppSettings and copies them back. The
 * constructor creates both columns, then load() fills them, with the device, codec and choice
 * lists prepared by SettingsConversions. Saving has two steps: save() only hides the dialog and
 * emits saveRequested(), while apply() reads the controls into the settings and stores them. Until
 * apply() runs, edits live in the controls alone, except that a ringtone preview borrows the
 * volume setting for the length of one signal.
 */
#include "ui/SettingsDlg.h"

#include "app/LanguagePack.h"
#include "settings/AppSettings.h"
#include "settings/KeyTable.h"
#include "ui/WindowTranslator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

using namespace SettingsConversions;

namespace {

// Rows each codec list shows without scrolling.
constexpr int kCodecListRows = 4;
// A port has at most five digits (65535); the sixth place leaves some room.
constexpr int kPortBoxCharacters = 6;
// Frame and the line edit's own margin on both sides.
constexpr int kNumberBoxPadding = 12;

QLabel *label(const char *text)
{
    return new QLabel(QString::fromLatin1(text));
}

// The key becomes the object name and nothing more. It doesn't tie the box to a setting, so a new
// control also needs its own line in load() and in apply().
QCheckBox *checkBox(const char *text, const char *key, bool checked)
{
    auto *box = new QCheckBox(QString::fromLatin1(text));
    box->setObjectName(QLatin1StringView(key));
    box->setChecked(checked);
    return box;
}

QLineEdit *lineEdit(const char *key, const QString &text)
{
    auto *edit = new QLineEdit(text);
    edit->setObjectName(QLatin1StringView(key));
    return edit;
}

// Wide enough for a port number and no wider.
QLineEdit *numberEdit(const char *key, int value)
{
    QLineEdit *edit = lineEdit(key, QString::number(value));
    const QMargins margins = edit->textMargins();
    // The width follows the font: with digits 7 pixels wide and no text margins it is 6 * 7 + 12 =
    // 54 pixels.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QString(kPortBoxCharacters, u'0')) + margins.left()
                        + margins.right() + kNumberBoxPadding);
    return edit;
}

// A check box whose caption stands on its left, as the label of its row.
QCheckBox *labelCheckBox(const char *text, const char *key, bool checked)
{
    QCheckBox *box = checkBox(text, key, checked);
    // Set on the box itself, so it doesn't inherit the dialog's direction. The caption then stands
    // left of the indicator, which in a left-to-right window puts the indicator next to the field
    // it governs.
    box->setLayoutDirection(Qt::RightToLeft);
    return box;
}

QComboBox *comboBox(const char *key)
{
    auto *box = new QComboBox;
    box->setObjectName(QLatin1StringView(key));
    // The entries arrive later, in load(), so the width has to follow the contents rather than the
    // empty box.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

QToolButton *smallButton(const QString &text, const char *name)
{
    auto *button = new QToolButton;
    button->setText(text);
    button->setObjectName(QLatin1StringView(name));
    return button;
}

QToolButton *arrowButton(Qt::ArrowType arrow, const char *name)
{
    auto *button = new QToolButton;
    button->setArrowType(arrow);
    button->setObjectName(QLatin1StringView(name));
    return button;
}

// A row of widgets without margins, for one cell of a grid.
QWidget *row(std::initializer_list<QWidget *> widgets, bool stretch = false)
{
    // The widgets are created without a parent. Adding them to this layout makes the holder their
    // parent, and the holder in turn goes to the grid it is put in, so nothing has to be deleted
    // by hand.
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    // The stretch takes up the spare width and keeps the widgets together at the start of the row;
    // without it they would spread over the cell.
    if (stretch)
        layout->addStretch(1);
    return holder;
}

// Reads from top to bottom, because the order of the enabled codecs is part of what gets stored.
QStringList texts(const QListWidget &list)
{
    QStringList result;
    for (int i = 0; i < list.count(); ++i)
        result << list.item(i)->text();
    return result;
}

}  // namespace

// The devices and codecs in sources are used only while load() runs. The catalogue is kept,
// because apply() needs it to turn display names back into codec ids.
SettingsDlg::SettingsDlg(AppSettings &settings, const Sources &sources, QWidget *parent)
    : QDialog(parent), settings_(settings), catalogue_(sources.catalogue)
{
    setObjectName(QStringLiteral("SettingsDlg"));
    setWindowTitle(QStringLiteral("Settings"));
    // Closing destroys the dialog, hiding doesn't. That is why save() hides it: the controls must
    // still exist when apply() reads them.
    setAttribute(Qt::WA_DeleteOnClose);
    // There may be no language pack, in which case the direction stays as inherited.
    if (const LanguagePack *pack = LanguagePack::installed(); pack && pack->isRightToLeft())
        setLayoutDirection(Qt::RightToLeft);

    auto *columns = new QHBoxLayout;
    columns->addWidget(buildLeftColumn(), 0, Qt::AlignTop);
    // The gap is two letters wide and so grows with the font.
    columns->addSpacing(fontMetrics().horizontalAdvance(QStringLiteral("MM")));
    columns->addWidget(buildRightColumn(), 0, Qt::AlignTop);

    auto *saveButton = new QPushButton(QStringLiteral("Save"));
    saveButton->setObjectName(QStringLiteral("save"));
    // Return pressed in a line edit triggers Save.
    saveButton->setDefault(true);
    auto *cancelButton = new QPushButton(QStringLiteral("Cancel"));
    cancelButton->setObjectName(QStringLiteral("cancel"));
    connect(saveButton, &QPushButton::clicked, this, &SettingsDlg::save);
    connect(cancelButton, &QPushButton::clicked, this, &SettingsDlg::cancel);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);
    // Fixed at the size its texts need, in whatever language they are.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Needs every control to exist already, since load() uses the members without checking them.
    // The combo box entries are translated there as they are added; the two calls below handle the
    // window and its controls.
    load(sources);
    WindowTranslator::translateWindow(this);
    WindowTranslator::translateControls(this);
}

QWidget *SettingsDlg::buildLeftColumn()
{
    // The false, 0 and empty start values here and in buildRightColumn() don't matter, since
    // load() replaces them before the dialog can be shown.
    singleMode_ = checkBox("Single Call Mode", "singleMode", false);
    ringtone_ = lineEdit("ringingSound", {});
    auto *chooseRingtone = smallButton(QStringLiteral("..."), "chooseRingtone");
    connect(chooseRingtone, &QToolButton::clicked, this, &SettingsDlg::chooseRingtone);
    ringVolume_ = new QSlider(Qt::Horizontal);
    ringVolume_->setObjectName(QStringLiteral("volumeRing"));
    ringVolume_->setRange(0, 100);
    ringVolume_->setAccessibleName(QStringLiteral("Ringtone Volume"));
    // sliderReleased comes only at the end of a mouse drag, so neither the steps on the way nor
    // setValue() in load() play a sound. Keyboard changes don't emit it; the event filter
    // installed below catches those.
    connect(ringVolume_, &QSlider::sliderReleased, this, &SettingsDlg::previewRingtone);
    ringVolume_->installEventFilter(this);
    ringDevice_ = comboBox("audioRingDevice");
    speaker_ = comboBox("audioOutputDevice");
    microphone_ = comboBox("audioInputDevice");
    micAmplification_ = checkBox("Microphone Amplification", "micAmplification", false);
    swLevelAdjustment_ = checkBox("Software Level Adjustment", "swLevelAdjustment", false);
    vad_ = checkBox("VAD", "VAD", false);
    ec_ = checkBox("EC", "EC", false);
    forceCodec_ = checkBox("Force Codec for Incoming", "forceCodec", false);
    sourcePort_ = numberEdit("sourcePort", 0);
    rport_ = checkBox("rport", "rport", false);
    rtpPortMin_ = numberEdit("rtpPortMin", 0);
    rtpPortMax_ = numberEdit("rtpPortMax", 0);
    nameServer_ = lineEdit("dnsSrvNs", {});
    dnsSrv_ = checkBox("DNS SRV", "dnsSrv", false);
    enableStun_ = labelCheckBox("STUN Server", "enableSTUN", false);
    stun_ = lineEdit("STUN", {});
    // toggled fires for setChecked() as well as for clicks, so load() triggers this too. Text
    // already in the box is never replaced, and unchecking leaves it in place.
    connect(dnsSrv_, &QCheckBox::toggled, this, [this](bool on) {
        if (on && nameServer_->text().isEmpty())
            nameServer_->setText(QString::fromLatin1(kDefaultNameServers));
    });
    connect(enableStun_, &QCheckBox::toggled, this, [this](bool on) {
        if (on && stun_->text().isEmpty())
            stun_->setText(QString::fromLatin1(kDefaultStunServer));
    });

    auto *column = new QWidget;
    auto *grid = new QGridLayout(column);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    // The current grid row. A label is added with line and the field beside it with line++, so the
    // increment belongs to the last widget of each row.
    int line = 0;
    grid->addWidget(singleMode_, line++, 0, 1, 2);
    grid->addWidget(label("Ringtone"), line, 0, Qt::AlignRight);
    grid->addWidget(row({ringtone_, chooseRingtone, clearButton(ringtone_)}), line++, 1);
    grid->addWidget(ringVolume_, line++, 1);
    grid->addWidget(label("Ring Device"), line, 0, Qt::AlignRight);
    grid->addWidget(ringDevice_, line++, 1);
    grid->addWidget(label("Speaker"), line, 0, Qt::AlignRight);
    grid->addWidget(speaker_, line++, 1);
    grid->addWidget(label("Microphone"), line, 0, Qt::AlignRight);
    grid->addWidget(microphone_, line++, 1);
    grid->addWidget(row({micAmplification_, swLevelAdjustment_}, true), line++, 1);
    grid->addWidget(buildCodecLists(), line++, 0, 1, 2);
    grid->addWidget(row({vad_, ec_, forceCodec_}, true), line++, 1);
    grid->addWidget(label("Source Port"), line, 0, Qt::AlignRight);
    grid->addWidget(row({sourcePort_, rport_, label("RTP Ports"), rtpPortMin_, label("-"), rtpPortMax_}, true),
                    line++, 1);
    grid->addWidget(label("Nameserver"), line, 0, Qt::AlignRight);
    grid->addWidget(row({nameServer_, dnsSrv_}), line++, 1);
    grid->addWidget(enableStun_, line, 0, Qt::AlignRight);
    grid->addWidget(stun_, line++, 1);
    return column;
}

// Available on the left, Enabled on the right, arrows between and beside.
QWidget *SettingsDlg::buildCodecLists()
{
    availableCodecs_ = new QListWidget;
    availableCodecs_->setObjectName(QStringLiteral("availableCodecs"));
    enabledCodecs_ = new QListWidget;
    enabledCodecs_->setObjectName(QStringLiteral("audioCodecs"));
    // Both lists send their key presses through eventFilter(), which moves codecs with Space and
    // Delete.
    for (QListWidget *list : {availableCodecs_, enabledCodecs_}) {
        list->installEventFilter(this);
        const int rowHeight = list->fontMetrics().height() + 4;
        // For a font 16 pixels high and a frame of 1 pixel this is 20 * 4 + 2 = 82 pixels.
        list->setFixedHeight(rowHeight * kCodecListRows + 2 * list->frameWidth());
        list->setMinimumWidth(list->fontMetrics().horizontalAdvance(QStringLiteral("G.711 A-law MMMM")));
    }
    auto *enable = arrowButton(Qt::RightArrow, "enableCodec");
    auto *disable = arrowButton(Qt::LeftArrow, "disableCodec");
    auto *up = arrowButton(Qt::UpArrow, "codecUp");
    auto *down = arrowButton(Qt::DownArrow, "codecDown");
    // Both arrows share moveCodec() with the source and target swapped, so the buttons and the
    // keys behave alike.
    connect(enable, &QToolButton::clicked, this, [this] { moveCodec(availableCodecs_, enabledCodecs_); });
    connect(disable, &QToolButton::clicked, this, [this] { moveCodec(enabledCodecs_, availableCodecs_); });
    // A step of -1 moves towards the top of the list, 1 towards the bottom.
    connect(up, &QToolButton::clicked, this, [this] { moveEnabledCodec(-1); });
    connect(down, &QToolButton::clicked, this, [this] { moveEnabledCodec(1); });

    auto *lists = new QWidget;
    auto *grid = new QGridLayout(lists);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(label("Available Codecs"), 0, 0);
    grid->addWidget(label("Enabled Codecs"), 0, 2);
    grid->addWidget(availableCodecs_, 1, 0);
    auto *leftRight = new QVBoxLayout;
    leftRight->addStretch(1);
    leftRight->addWidget(enable);
    leftRight->addWidget(disable);
    leftRight->addStretch(1);
    grid->addLayout(leftRight, 1, 1);
    grid->addWidget(enabledCodecs_, 1, 2);
    auto *upDown = new QVBoxLayout;
    upDown->addStretch(1);
    upDown->addWidget(up);
    upDown->addWidget(down);
    upDown->addStretch(1);
    grid->addLayout(upDown, 1, 3);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    return lists;
}

QWidget *SettingsDlg::buildRightColumn()
{
    autoRecording_ = labelCheckBox("Call Recording", "autoRecording", false);
    recordingPath_ = lineEdit("recordingPath", {});
    auto *chooseFolder = smallButton(QStringLiteral("..."), "chooseRecordingPath");
    connect(chooseFolder, &QToolButton::clicked, this, &SettingsDlg::chooseRecordingFolder);
    mp3_ = new QRadioButton(QStringLiteral("MP3"));
    mp3_->setObjectName(QStringLiteral("mp3"));
    wav_ = new QRadioButton(QStringLiteral("WAV"));
    wav_->setObjectName(QStringLiteral("wav"));
    dtmfMethod_ = comboBox("DTMFMethod");
    autoAnswer_ = comboBox("autoAnswer");
    autoAnswerDelay_ = numberEdit("autoAnswerDelay", 0);
    denyIncoming_ = comboBox("denyIncoming");
    usersDirectory_ = lineEdit("usersDirectory", {});
    defaultAction_ = comboBox("defaultAction");
    enableMediaButtons_ = checkBox("Handle Media Buttons", "enableMediaButtons", false);
    localDtmf_ = checkBox("Sound Events", "localDTMF", false);
    enableLog_ = checkBox("Enable Log File", "enableLog", false);
    bringToFront_ = checkBox("Bring to Front on Incoming Call", "bringToFrontOnIncoming", false);
    enableLocalAccount_ = checkBox("Enable Local Account", "enableLocalAccount", false);
    randomAnswerBox_ = checkBox("Random Popup Position", "randomAnswerBox", false);
    callWaiting_ = checkBox("Call Waiting", "callWaiting", false);
    updatesInterval_ = comboBox("updatesInterval");

    auto *column = new QWidget;
    auto *grid = new QGridLayout(column);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    int line = 0;
    grid->addWidget(autoRecording_, line, 0, Qt::AlignRight);
    grid->addWidget(row({recordingPath_, chooseFolder, clearButton(recordingPath_)}), line++, 1);
    // The common holder also makes the two formats exclusive: Qt groups radio buttons by parent,
    // so in separate holders both could be checked at once.
    grid->addWidget(row({mp3_, wav_}, true), line++, 1);
    grid->addWidget(label("DTMF Method"), line, 0, Qt::AlignRight);
    grid->addWidget(dtmfMethod_, line++, 1, Qt::AlignLeft);
    grid->addWidget(label("Auto Answer"), line, 0, Qt::AlignRight);
    grid->addWidget(row({autoAnswer_, autoAnswerDelay_, label("sec")}, true), line++, 1);
    grid->addWidget(label("Deny Incoming"), line, 0, Qt::AlignRight);
    grid->addWidget(denyIncoming_, line++, 1, Qt::AlignLeft);
    grid->addWidget(label("Directory of Users"), line, 0, Qt::AlignRight);
    grid->addWidget(usersDirectory_, line++, 1);
    grid->addWidget(label("Default List Action"), line, 0, Qt::AlignRight);
    grid->addWidget(defaultAction_, line++, 1, Qt::AlignLeft);
    auto *checks = new QGridLayout;
    QCheckBox *const order[] = {enableMediaButtons_, localDtmf_,      enableLog_, bringToFront_,
                                enableLocalAccount_, randomAnswerBox_, callWaiting_};
    // Fills two columns from left to right: index 3 lands in row 1, column 1, and the seventh box
    // stands alone in row 3.
    for (int i = 0; i < int(std::size(order)); ++i)
        checks->addWidget(order[i], i / 2, i % 2);
    grid->addLayout(checks, line++, 0, 1, 2);
    grid->addWidget(label("Check for Updates"), line, 0, Qt::AlignRight);
    grid->addWidget(updatesInterval_, line++, 1, Qt::AlignLeft);
    return column;
}

// The X beside a box: enabled exactly while the box holds text.
QAbstractButton *SettingsDlg::clearButton(QLineEdit *box)
{
    QToolButton *button = smallButton(QStringLiteral("X"), "");
    // Replaces the empty name given above by one derived from the box, for example
    // "ringingSoundClear".
    button->setObjectName(box->objectName() + QStringLiteral("Clear"));
    // The boxes are still empty when their button is made. Text set later by load() emits
    // textChanged and enables it.
    button->setEnabled(false);
    connect(box, &QLineEdit::textChanged, button, [button](const QString &text) { button->setEnabled(!text.isEmpty()); });
    connect(button, &QToolButton::clicked, box, &QLineEdit::clear);
    return button;
}

// Expects freshly built, empty controls: the lists and combo boxes are appended to, so a second
// call would double their entries.
void SettingsDlg::load(const Sources &sources)
{
    const AppSettings &s = settings_;
    singleMode_->setChecked(s.singleMode);
    ringtone_->setText(s.ringingSound);
    // The slider limits the value to its range: a stored 150 shows as 100, and apply() then stores
    // 100.
    ringVolume_->setValue(s.volumeRing);
    fillDevices(ringDevice_, sources.devices, DeviceDirection::Output, s.audioRingDevice);
    fillDevices(speaker_, sources.devices, DeviceDirection::Output, s.audioOutputDevice);
    fillDevices(microphone_, sources.devices, DeviceDirection::Input, s.audioInputDevice);
    micAmplification_->setChecked(s.micAmplification);
    swLevelAdjustment_->setChecked(s.swLevelAdjustment);
    // An empty codec list stands for a stack that isn't running. The list is then derived from the
    // stored setting, so the rest of the path is the same in both cases.
    const CodecLists codecs = codecLists(sources.codecs.empty() ? codecsFromSettings(catalogue_, s.audioCodecs)
                                                                : sources.codecs,
                                         catalogue_, s.audioCodecs);
    availableCodecs_->addItems(codecs.available);
    enabledCodecs_->addItems(codecs.enabled);
    vad_->setChecked(s.VAD);
    ec_->setChecked(s.EC);
    forceCodec_->setChecked(s.forceCodec);
    sourcePort_->setText(QString::number(s.sourcePort));
    rport_->setChecked(s.rport);
    rtpPortMin_->setText(QString::number(s.rtpPortMin));
    rtpPortMax_->setText(QString::number(s.rtpPortMax));
    // The boxes first: checking fills in default servers only when empty.
    nameServer_->setText(s.dnsSrvNs);
    dnsSrv_->setChecked(s.dnsSrv);
    stun_->setText(s.STUN);
    enableStun_->setChecked(s.enableSTUN);
    autoRecording_->setChecked(s.autoRecording);
    recordingPath_->setText(s.recordingPath);
    (s.recordingFormat == QLatin1StringView("wav") ? wav_ : mp3_)->setChecked(true);
    // This setting is stored as an index rather than a text, so it is limited to the table's four
    // entries: 7 selects 3 and -2 selects 0.
    fillChoices(dtmfMethod_, dtmfMethods(), qBound(0, s.DTMFMethod, int(dtmfMethods().size()) - 1));
    fillChoices(autoAnswer_, autoAnswerChoices(), choiceIndex(autoAnswerChoices(), s.autoAnswer));
    autoAnswerDelay_->setText(QString::number(s.autoAnswerDelay));
    fillChoices(denyIncoming_, denyIncomingChoices(), choiceIndex(denyIncomingChoices(), s.denyIncoming));
    usersDirectory_->setText(s.usersDirectory);
    fillChoices(defaultAction_, defaultActionChoices(), choiceIndex(defaultActionChoices(), s.defaultAction));
    enableMediaButtons_->setChecked(s.enableMediaButtons);
    localDtmf_->setChecked(s.localDTMF);
    enableLog_->setChecked(s.enableLog);
    bringToFront_->setChecked(s.bringToFrontOnIncoming);
    enableLocalAccount_->setChecked(s.enableLocalAccount);
    randomAnswerBox_->setChecked(s.randomAnswerBox);
    callWaiting_->setChecked(s.callWaiting);
    // Has its own lookup because an unknown value must select "Weekly", which isn't the first
    // entry.
    fillChoices(updatesInterval_, updatesIntervalChoices(), updatesIntervalIndex(s.updatesInterval));
}

void SettingsDlg::fillDevices(QComboBox *box, const std::vector<AudioDevice> &devices, DeviceDirection direction,
                              const QString &setting)
{
    const DeviceChoices choices = deviceChoices(devices, direction, setting);
    // "Default" has to come first, since choices.selected counts it as index 0. Only this entry is
    // translated; device names go in unchanged, because apply() stores them as shown.
    box->addItem(Translate(QStringLiteral("Default")));
    box->addItems(choices.names);
    box->setCurrentIndex(choices.selected);
}

// The box holds only translated texts, not stored values. apply() finds the value by position, so
// it must use the same table that was passed here.
void SettingsDlg::fillChoices(QComboBox *box, std::span<const Choice> choices, int selected)
{
    for (const Choice &choice : choices)
        box->addItem(Translate(QString::fromLatin1(choice.text)));
    box->setCurrentIndex(selected);
}

// Space in Available and Delete in Enabled move the selected codec across.
bool SettingsDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyRelease && watched == ringVolume_) {
        const auto *key = static_cast<QKeyEvent *>(event);
        static const QList<int> sliderKeys{Qt::Key_Left,   Qt::Key_Right,    Qt::Key_Up,   Qt::Key_Down,
                                           Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
        // Holding a key down sends repeated release events marked as auto-repeat. Skipping them
        // gives one preview, when the key is really let go.
        if (!key->isAutoRepeat() && sliderKeys.contains(key->key()))
            previewRingtone();
        // The slider still gets the event.
        return false;
    }
    // Other events, key releases from the codec lists among them, pass through untouched.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (watched == availableCodecs_ && key == Qt::Key_Space) {
        moveCodec(availableCodecs_, enabledCodecs_);
        // Consumes the key, so that the list doesn't also use Space for its own selection
        // handling.
        return true;
    }
    if (watched == enabledCodecs_ && key == Qt::Key_Delete) {
        moveCodec(enabledCodecs_, availableCodecs_);
        return true;
    }
    return false;
}

// The list that lost the entry selects the same place again, or its last.
void SettingsDlg::moveCodec(QListWidget *from, QListWidget *to)
{
    const int row = from->currentRow();
    // The current row is -1 in a list without a current entry, and that test must come first
    // because currentItem() is then null. An entry can also be current without being selected; it
    // isn't moved.
    if (row < 0 || !from->currentItem()->isSelected())
        return;
    // takeItem() gives up ownership and addItem() hands it to the other list. The codec is added
    // at the end, so a newly enabled one comes last in the order.
    to->addItem(from->takeItem(row));
    // Taking row 2 of three entries leaves two and selects row 1; taking row 0 selects row 0
    // again. Pressing the key or button repeatedly therefore moves one codec after another.
    if (from->count() > 0)
        from->setCurrentRow(qMin(row, from->count() - 1));
}

void SettingsDlg::moveEnabledCodec(int step)
{
    const int row = enabledCodecs_->currentRow();
    const int target = row + step;
    // Stops at both ends without wrapping: in a list of four, row 0 can't go to -1 and row 3 can't
    // go to 4.
    if (row < 0 || target < 0 || target >= enabledCodecs_->count())
        return;
    // The entry is taken out before the insertion runs, so target counts in the shortened list.
    // Moving PCMA down in PCMA, GSM, G729 leaves GSM, G729, and inserting at 1 gives GSM, PCMA,
    // G729.
    enabledCodecs_->insertItem(target, enabledCodecs_->takeItem(row));
    // Taking the entry out shifted the current row. Setting it back keeps the moved codec selected
    // for the next click.
    enabledCodecs_->setCurrentRow(target);
}

// Opened without waiting; the box changes only when a file is chosen.
void SettingsDlg::chooseRingtone()
{
    auto *dialog = new QFileDialog(this, Translate(QStringLiteral("Ringtone")), QDir::currentPath(),
                                   Translate(QStringLiteral("WAV Files (*.wav)")));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDefaultSuffix(QStringLiteral("wav"));
    // The text box is the receiver, so the connection ends when the box is destroyed.
    connect(dialog, &QFileDialog::fileSelected, ringtone_, [this](const QString &path) {
        ringtone_->setText(ringtoneBoxText(path, QDir::currentPath()));
    });
    dialog->open();
}

void SettingsDlg::chooseRecordingFolder()
{
    // Starts from what the box holds now, even if that hasn't been saved. Cancelling the picker
    // emits no fileSelected and leaves the box as it is.
    auto *dialog = new QFileDialog(this, Translate(QStringLiteral("Call Recording")),
                                   recordingPickerStart(recordingPath_->text(), QDir::currentPath()));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    connect(dialog, &QFileDialog::fileSelected, recordingPath_,
            [this](const QString &path) { recordingPath_->setText(path); });
    dialog->open();
}

// The setting keeps its value: only the preview plays at the slider's level.
void SettingsDlg::previewRingtone()
{
    // The preview level is passed through the setting itself. This relies on the receiver reading
    // volumeRing before emit returns: over a queued connection it would find the old value back in
    // place.
    const int stored = std::exchange(settings_.volumeRing, ringVolume_->value());
    // Plays the file named in the box, which may not be saved yet.
    emit previewRequested(ringtone_->text());
    settings_.volumeRing = stored;
}

void SettingsDlg::save()
{
    // Takes the dialog off the screen without destroying it, before the receiver starts its work.
    hide();
    emit saveRequested();
}

void SettingsDlg::cancel()
{
    // A preview may still be playing, and close() deletes the dialog, so the stop is sent first.
    emit stopSoundRequested();
    close();
}

// Reads every value from the controls, so it has to run while the dialog still exists. It neither
// emits a signal nor closes the dialog.
void SettingsDlg::apply()
{
    AppSettings &s = settings_;
    // "Default" is recognised by its index, because its text depends on the language. Index 0, and
    // -1 for a box without entries, give the empty string that deviceChoices() shows as "Default".
    const auto device = [](const QComboBox *box) { return box->currentIndex() > 0 ? box->currentText() : QString(); };
    s.audioRingDevice = device(ringDevice_);
    s.audioOutputDevice = device(speaker_);
    s.audioInputDevice = device(microphone_);
    s.micAmplification = micAmplification_->isChecked();
    s.swLevelAdjustment = swLevelAdjustment_->isChecked();
    s.VAD = vad_->isChecked();
    s.EC = ec_->isChecked();
    s.forceCodec = forceCodec_->isChecked();
    // The display names go back to codec ids in the order of the list, so moving a codec up or
    // down changes the stored text.
    s.audioCodecs = audioCodecs(texts(*enabledCodecs_), catalogue_);
    s.rport = rport_->isChecked();
    s.sourcePort = KeyTable::parseInt(sourcePort_->text());
    s.rtpPortMin = KeyTable::parseInt(rtpPortMin_->text());
    s.rtpPortMax = KeyTable::parseInt(rtpPortMax_->text());
    s.dnsSrvNs = nameServer_->text().trimmed();
    // Depends on the trimmed text from the line above: checked with a box holding only blanks, the
    // option is stored as off. STUN below works the same way.
    s.dnsSrv = dnsSrv_->isChecked() && !s.dnsSrvNs.isEmpty();
    s.STUN = stun_->text().trimmed();
    s.enableSTUN = enableStun_->isChecked() && !s.STUN.isEmpty();
    // The index itself is stored, as load() expects; the other drop-down lists store the value of
    // the chosen entry.
    s.DTMFMethod = dtmfMethod_->currentIndex();
    s.autoAnswer = choiceValue(autoAnswerChoices(), autoAnswer_->currentIndex());
    s.denyIncoming = choiceValue(denyIncomingChoices(), denyIncoming_->currentIndex());
    s.autoAnswerDelay = KeyTable::parseInt(autoAnswerDelay_->text());
    s.usersDirectory = usersDirectory_->text().trimmed();
    s.defaultAction = choiceValue(defaultActionChoices(), defaultAction_->currentIndex());
    s.enableMediaButtons = enableMediaButtons_->isChecked();
    s.localDTMF = localDtmf_->isChecked();
    s.singleMode = singleMode_->isChecked();
    s.enableLog = enableLog_->isChecked();
    s.bringToFrontOnIncoming = bringToFront_->isChecked();
    s.randomAnswerBox = randomAnswerBox_->isChecked();
    s.callWaiting = callWaiting_->isChecked();
    s.ringingSound = ringtone_->text();
    s.volumeRing = ringVolume_->value();
    s.recordingPath = recordingPath_->text().trimmed();
    // load() checks MP3 for anything other than "wav", so an unknown stored format turns into
    // "mp3" here unless the user picks WAV.
    s.recordingFormat = mp3_->isChecked() ? QStringLiteral("mp3") : QStringLiteral("wav");
    s.autoRecording = autoRecording_->isChecked();
    s.enableLocalAccount = enableLocalAccount_->isChecked();
    s.updatesInterval = choiceValue(updatesIntervalChoices(), updatesInterval_->currentIndex());
    // Called once, after the last field is set, so what is stored reflects the whole dialog.
    s.save();
}
