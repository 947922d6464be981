/*
 * Hands addresses of several kinds to OpenUrl() and checks its answer as well as what reaches the
 * desktop, recorded by one UrlCatcher per scheme.
 */
#include "ui/OpenUrl.h"

#include "ui/UrlCatcher.h"

#include <gtest/gtest.h>

namespace {

TEST(OpenUrl, OnlyWebAndMailAddressesReachTheDesktop)
{
    // The order counts: index 3 is looked up below as the file scheme.
    const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                              QStringLiteral("file"), QStringLiteral("ftp"), QStringLiteral("sip")};
    std::vector<std::unique_ptr<UrlCatcher>> catchers;
    for (const QString &scheme : schemes)
        catchers.push_back(std::make_unique<UrlCatcher>(scheme));

    struct Case {
        const char *address;
        bool opened;
    };
    const Case cases[] = {
        {"https://brisavoz.org/help", true},
        {"http://example.com", true},
        {" HTTPS://example.com/a?b=c ", true},
        {"mailto:support@example.com", true},
        {"file:///etc/passwd", false},
        {"ftp://example.com/x", false},
        {"sip:200@example.com", false},
        {"/usr/bin/xterm", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OpenUrl(QString::fromLatin1(c.address)), c.opened) << c.address;

    int opened = 0;
    for (const auto &catcher : catchers)
        opened += int(catcher->opened.size());
    // Two https addresses, one http and one mailto make four. The total would also expose an
    // address that was passed on although OpenUrl() returned false.
    EXPECT_EQ(opened, 4);
    EXPECT_TRUE(catchers[3]->opened.isEmpty());  // file
}

}  // namespace
