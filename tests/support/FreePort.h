#pragma once

#include <QtGlobal>

// Ports on 127.0.0.1 that nothing uses right now. Another process may still
// take one before the caller binds it, so fixtures retry when a bind fails.

// A port free for UDP.
quint16 freeUdpPort();

// A port free for both UDP and TCP (a SIP server listens on both).
quint16 freeTcpUdpPort();

// The first of `count` consecutive UDP ports that are all free; the first one
// is even, as RTP wants.
quint16 freePortRange(int count);
