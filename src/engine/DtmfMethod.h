#pragma once

// How digits travel into a call; numbered as the `DTMFMethod` setting.
enum class DtmfMethod { Auto = 0, InBand = 1, Rfc2833 = 2, SipInfo = 3 };

// The method a `DTMFMethod` value names; values out of range mean Auto.
inline DtmfMethod dtmfMethodOf(int setting)
{
    return setting >= 0 && setting <= 3 ? DtmfMethod(setting) : DtmfMethod::Auto;
}
