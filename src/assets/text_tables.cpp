// Owns the wording of the banner and the invitation. Every character is one
// the font can draw or a space; the tests hold each line to its length.
#include "assets/text_tables.h"

const char bannerLines[BANNER_LINE_COUNT][BANNER_LINE_LENGTH + 1] = {
    "-- tarvex 2001 --",  //
    " intro by orlith ",  //
    "  code: tolvane  ",  //
    " music: sirkkula ",  //
    "graphics: pielix ",  //
    "graphics: ruskoo ",  //
    " graphics: nappo ",
};

const char* const invitationLines[INVITATION_LINE_COUNT] = {
    // The event, its dates and place, the site.
    "greetings, sceners of the world.",
    "the orlith crew proudly invites you to",
    "tarvex 2001 - a three-day demo party",
    "for coders, musicians, pixel artists and friends",
    "",
    "friday to sunday, 17-19.8.2001",
    "at the kalliola sports hall in harjuvesi,",
    "right on the sandy shore of lake pitkajarvi.",
    "",
    "the hall offers 24 h power, a 100 mbit network,",
    "a 6 x 4 m big screen, a 4 kw sound system,",
    "a wood-fired sauna, hot showers, a beach",
    "and a dark sleeping room - bring a mattress.",
    // Capacity, tickets, competitions, services.
    "room for 400 sceners and their computers.",
    "preorder tickets by e-mail: tarvex (at) orlith.fi",
    "compos: pc demo, 64k intro, 4k intro, wild demo,",
    "tracked and mp3 music, pixel graphics, raytrace.",
    "prizes worth 20000 fim - real money, no t-shirts.",
    "the kiosk sells pizza, coffee and soda all night.",
    "the info desk lends cables and sells aspirin.",
    "bring your own machine, a power strip and a mug.",
    // Surroundings, travel, prices, greetings.
    "harjuvesi: pine forests, lakes, a shop and a pub.",
    "the nearest town, rautala, is 35 km to the south:",
    "train to rautala, then bus 12 to the door (35 min).",
    "by car: road 58 north, follow the orlith signs.",
    "free parking and a camping field behind the hall.",
    "at the door: 150 fim for the whole weekend,",
    "70 fim for one day, under-12s get in for free.",
    "",
    "news, maps and compo rules: www.orlith.fi/tarvex",
    "bring your best productions and your best friends.",
    "greetings to every group - see you at tarvex.",
    "",
    "orlith, summer 2001 - spread the word",
};
