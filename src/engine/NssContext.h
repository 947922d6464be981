#pragma once

// Sets NSS up once for the rest of the process; any thread, any number of
// times. The SRTP library does its ciphers with NSS, and it sets NSS up and
// tears it down again with every cipher it makes: its self-tests, run when
// the first engine starts, did that for each cipher they try, about 30 ms.
// While another context is held, NSS stays set up between its ciphers.
void holdNssContext();
