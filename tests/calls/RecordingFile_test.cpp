#include "calls/RecordingFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

RecordingFile::Call officeCall()
{
    return {QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7)), QStringLiteral("200"), true,
            QStringLiteral("Office"), QStringLiteral("100")};
}

struct NameCase {
    const char *remoteUser;
    bool incoming;
    const char *label;
    const char *localUser;
    const char *name;
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.remoteUser << " label " << c.label;
}

class RecordingNameTest : public testing::TestWithParam<NameCase>
{
};

TEST_P(RecordingNameTest, Name)
{
    const NameCase &c = GetParam();
    RecordingFile::Call call = officeCall();
    call.remoteUser = QString::fromUtf8(c.remoteUser);
    call.incoming = c.incoming;
    call.accountLabel = QString::fromUtf8(c.label);
    call.localUser = QString::fromUtf8(c.localUser);
    EXPECT_EQ(RecordingFile::baseName(call), QString::fromUtf8(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordingNameTest,
    testing::Values(NameCase{"200", true, "Office", "100", "20240301-090507-200-incoming-Office"},
                    NameCase{"200", false, "Office", "100", "20240301-090507-200-outgoing-Office"},
                    // without a label the local user names the account
                    NameCase{"200", true, "", "100", "20240301-090507-200-incoming-100"},
                    NameCase{"200", true, "A.B", "100", "20240301-090507-200-incoming-A_B"},
                    // nothing from the peer can leave the folder or add an extension
                    NameCase{"../../etc/x", true, "L", "", "20240301-090507-______etc_x-incoming-L"},
                    NameCase{"a/b\\c?d%e*f:g|h<i>j.k l\"m", false, "", "",
                             "20240301-090507-a_b_c_d_e_f_g_h_i_j_k_l_m-outgoing-"}));

TEST(RecordingFile, FolderExtensionAndCreation)
{
    QTemporaryDir base;
    const QString folder = base.path() + QStringLiteral("/Recordings");
    const QString stem = folder + QStringLiteral("/20240301-090507-200-incoming-Office");

    RecordingFile mp3 = RecordingFile::plan(officeCall(), folder, QString(), QString());
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(mp3.wavPath, stem + QStringLiteral(".wav"));
    EXPECT_EQ(mp3.finalPath, stem + QStringLiteral(".mp3"));
    EXPECT_TRUE(mp3.needsMp3());

    // a trailing separator is not doubled; only "wav" keeps the WAV
    const RecordingFile wav =
        RecordingFile::plan(officeCall(), folder + u'/', QString(), QStringLiteral("wav"));
    EXPECT_EQ(wav.wavPath, stem + QStringLiteral(".wav"));
    EXPECT_EQ(wav.finalPath, wav.wavPath);
    EXPECT_FALSE(wav.needsMp3());
    EXPECT_TRUE(RecordingFile::plan(officeCall(), folder, QString(), QStringLiteral("WAV")).needsMp3());

    // a relative folder, as portable copies keep it, lies below the data folder
    const RecordingFile relative = RecordingFile::plan(officeCall(), QStringLiteral("Recordings"),
                                                       base.path() + u'/', QStringLiteral("wav"));
    EXPECT_EQ(relative.wavPath, stem + QStringLiteral(".wav"));

    // nested folders are made as well
    RecordingFile::plan(officeCall(), base.path() + QStringLiteral("/Desktop/Recordings"), QString(),
                        QString());
    EXPECT_TRUE(QDir(base.path() + QStringLiteral("/Desktop/Recordings")).exists());
}

} // namespace

namespace
{

// A second recording within the same second (recording stopped and started
// again) never takes the first one's file, nor a name another recording
// still writes to.
TEST(RecordingFile, NameTakenGetsTheNextFreeNumber)
{
    QTemporaryDir base;
    const QString stem = base.path() + QStringLiteral("/20240301-090507-200-incoming-Office");
    const auto touch = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };

    touch(stem + QStringLiteral(".mp3"));  // a finished MP3 recording
    const RecordingFile second = RecordingFile::plan(officeCall(), base.path(), QString(), QString());
    EXPECT_EQ(second.finalPath, stem + QStringLiteral("-2.mp3"));
    EXPECT_EQ(second.wavPath, stem + QStringLiteral("-2.wav"));

    touch(stem + QStringLiteral(".wav"));  // a finished WAV recording
    const QString running = stem + QStringLiteral("-2.wav");
    const RecordingFile third = RecordingFile::plan(officeCall(), base.path(), QString(), QStringLiteral("wav"),
                                                    [&](const QString &path) { return path == running; });
    EXPECT_EQ(third.wavPath, stem + QStringLiteral("-3.wav"));
    EXPECT_EQ(third.finalPath, third.wavPath);
}

} // namespace
