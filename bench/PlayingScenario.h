#pragma once

#include <QFile>
#include <QString>

// The capture-playing SIPp caller with SIPp's own G.711 A-law capture.
inline QString playingScenario()
{
    QFile file(QStringLiteral(TEST_DATA_DIR "/sipp/uac_play_pcap.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll())
        .replace(QStringLiteral("PCAP_FILE"), QStringLiteral("/usr/share/sip-tester/g711a.pcap"));
}
