/*
 * Reads a whole WAV file into memory, checks its lengths and scans the samples for the largest
 * magnitude.
 */
#include "support/WavPeak.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>

int peakOfWav(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = file.readAll();
    const qsizetype start = data.indexOf("data");
    // With "data" at offset 36 in a 144-byte file, the lengths must be 136 and 100.
    if (!data.startsWith("RIFF") || start < 0
        || qFromLittleEndian<quint32>(data.constData() + 4) != quint32(data.size() - 8)
        || qFromLittleEndian<quint32>(data.constData() + start + 4) != quint32(data.size() - start - 8))
        return -1;
    int peak = 0;
    // Widening to int first lets -32768 count as 32768.
    for (qsizetype i = start + 8; i + 1 < data.size(); i += 2)
        peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(data.constData() + i))));
    return peak;
}
