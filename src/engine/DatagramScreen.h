#pragma once

#include <QByteArrayView>

// Keeps from the SIP stack the datagrams it is known to crash on: any SIP
// message whose body is multipart, well formed or not (the stack turns such
// a body into text through a part pointer it never set).
//
// The stack reads its UDP sockets with recvfrom() from deep inside its own
// loop, where nothing can look at a datagram first. This program therefore
// defines recvfrom() itself: on the sockets handed to screen() it drops the
// harmful datagrams and returns the next one; every other call goes straight
// to the C library.
namespace DatagramScreen {

bool isHarmful(QByteArrayView datagram);

// From now on, reads of this socket skip harmful datagrams.
void screen(int socket);
// No socket is screened any more.
void clear();

}  // namespace DatagramScreen
