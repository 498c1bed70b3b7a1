// The image table (image_keys.h).
#include "toolkit/image_keys.h"

// The initialiser fills all 20 entries; a missing row would still compile and leave an entry of
// empty strings at the end. The resource key cannot be derived by prefixing RC_, since CHECKED and
// UNCHECKED map to names ending in _BLACK.
const sIMAGE_KEY g_asImageKeys[IMAGE_KEY_COUNT] = {
    {u"BG_CURR_CHAR", u"RC_BG_CURR_CHAR", u""}, {u"DOWN_ARROW", u"RC_DOWN_ARROW", u""},
    {u"UP_ARROW", u"RC_UP_ARROW", u""},         {u"GPS_DIFF", u"RC_GPS_DIFF", u""},
    {u"GPS_FROZEN", u"RC_GPS_FROZEN", u""},     {u"GPS_INVALID", u"RC_GPS_INVALID", u""},
    {u"GPS_VALID", u"RC_GPS_VALID", u""},       {u"CHECKED", u"RC_CHECKED_BLACK", u""},
    {u"UNCHECKED", u"RC_UNCHECKED_BLACK", u""}, {u"NEXT", u"RC_NEXT", u""},
    {u"NEXT_SUB", u"RC_NEXT_SUB", u""},         {u"PREVIOUS", u"RC_PREVIOUS", u""},
    {u"PREVIOUS_SUB", u"RC_PREVIOUS_SUB", u""}, {u"PLAY", u"RC_PLAY", u""},
    {u"PLAY_HORZ", u"RC_PLAY_HORZ", u""},       {u"RECORD", u"RC_RECORD", u""},
    {u"STOP_PLAY", u"RC_STOP_PLAY", u""},       {u"STOP_PLAY_HORZ", u"RC_STOP_PLAY_HORZ", u""},
    {u"STOP_REC", u"RC_STOP_REC", u""},         {u"INDOOR_SKETCH", u"RC_INDOOR_SKETCH", u""},
};
