/*
 * Checks the wording of status codes: ErrorText as the user reads it, and StatusMessage, which
 * adds the symbolic name. Stack statuses, SIP response codes and unknown values all pass through
 * the same integer parameter. The last test writes a small language pack to a temporary folder and
 * installs it for the whole program, so it has to uninstall it again before other tests look for
 * English texts.
 */
#include "calls/ErrorText.h"

#include "app/LanguagePack.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace
{

struct ErrorCase {
    int status;
    const char *text;
};

void PrintTo(const ErrorCase &c, std::ostream *os)
{
    *os << c.status;
}

class ErrorTextTest : public testing::TestWithParam<ErrorCase>
{
};

TEST_P(ErrorTextTest, ReadsAsTheUserSeesIt)
{
    EXPECT_EQ(ErrorText(GetParam().status), QString::fromUtf8(GetParam().text));
}

// Both URI statuses share one text. A code without a text keeps its full number, sign included: -1
// gives "Unknown error -1".
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorTextTest,
    testing::Values(ErrorCase{StackStatus::AccountNotFound, "Account or credential not found"},
                    ErrorCase{StackStatus::AccountDisabled, "Account or credential is disabled"},
                    ErrorCase{StackStatus::UriTooLong, "URI is too long"},
                    ErrorCase{StackStatus::InvalidRequestUri, "Invalid number"},
                    ErrorCase{StackStatus::InvalidUri, "Invalid number"},
                    ErrorCase{StackStatus::CannotResolve, "Unable to resolve"},
                    ErrorCase{StackStatus::InvalidArgument, "Invalid argument"},
                    ErrorCase{StackStatus::TimedOut, "Operation timed out"},
                    ErrorCase{StackStatus::NotSupported, "Option/operation is not supported"},
                    ErrorCase{StackStatus::Success, "Success"}, ErrorCase{404, "Not Found"},
                    ErrorCase{486, "Busy Here"}, ErrorCase{603, "Decline"},
                    ErrorCase{499, "Unknown error 499"}, ErrorCase{-1, "Unknown error -1"},
                    ErrorCase{170404, "Unknown error 170404"}));

TEST(StatusMessage, KeepsTheSymbol)
{
    EXPECT_EQ(StatusMessage(StackStatus::CannotResolve), QStringLiteral("Unable to resolve (PJ_ERESOLVE)"));
    // The same status reads "Invalid number" in ErrorText; the two wordings are kept apart.
    EXPECT_EQ(StatusMessage(StackStatus::InvalidUri), QStringLiteral("Invalid URI (PJSIP_EINVALIDURI)"));
}

TEST(ErrorText, IsTranslated)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pack.lng"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // After the title, each entry is the English text in brackets with its translation on the next
    // line.
    file.write("Language Pack\n\n[Invalid number]\nNumero invalido\n\n[Busy Here]\nOcupado\n");
    // Closing flushes the buffered text; load() opens the path by itself and could otherwise find
    // the file empty.
    file.close();
    auto pack = std::make_unique<LanguagePack>();
    ASSERT_EQ(pack->load(path), LanguagePack::Loaded);
    LanguagePack::install(std::move(pack));

    EXPECT_EQ(ErrorText(StackStatus::InvalidUri), QStringLiteral("Numero invalido"));
    EXPECT_EQ(ErrorText(486), QStringLiteral("Ocupado"));
    // The pack has no entry for this text, so the English one is used.
    EXPECT_EQ(ErrorText(StackStatus::UriTooLong), QStringLiteral("URI is too long"));
    // This is reached even when a check above fails, because EXPECT_EQ, unlike ASSERT_EQ, lets the
    // test go on.
    LanguagePack::uninstall();
}

} // namespace
