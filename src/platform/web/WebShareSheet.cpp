/*
 * Hands a text to the browser's share function, or to the clipboard where sharing is unavailable
 * or refused, and later turns the browser's answer into an outcome. Send starts the attempt and
 * returns without waiting. The JavaScript callbacks leave a number in the page's Module object,
 * and Poll takes it from there and maps it to an Outcome. The numbers in the script and the cases
 * in Poll must therefore stay in step.
 */
#include "platform/web/WebShareSheet.h"

#include <emscripten.h>

namespace boxpack {

namespace {

// The answer waits in Module.boxpackShared as the number of a ShareSheet::Outcome (0 while
// none). Each text gets a ticket, so that the late answer of a text replaced meanwhile is
// dropped.
EM_JS(void, BoxpackShare, (const char* utf8), {
    var text = UTF8ToString(utf8);
    var ticket = (Module.boxpackShareTicket || 0) + 1;
    Module.boxpackShareTicket = ticket;
    Module.boxpackShared = 0;
    function tell(outcome) {
        // If a second text is sent while ticket 1 is pending, the current ticket is 2, so a late
        // answer to 1 fails this test.
        if (Module.boxpackShareTicket == ticket) Module.boxpackShared = outcome;
    }
    function copyBySelection() {
        try {
            var area = document.createElement('textarea');
            area.value = text;
            area.setAttribute('readonly', '');
            // Fixed and transparent rather than undisplayed: the text area must be rendered for
            // its text to be selected, and fixed positioning keeps it out of the page's layout.
            area.style.position = 'fixed';
            area.style.opacity = '0';
            document.body.appendChild(area);
            area.select();
            var done = document.execCommand('copy');
            area.remove();
            return done;
        } catch (e) {
            return false;
        }
    }
    function fallback() {
        tell(copyBySelection() ? 2 : 4);
    }
    function copy() {
        try {
            if (navigator.clipboard && navigator.clipboard.writeText) {
                // The promise answers later, so the function returns here; a rejected write still
                // reaches the selection copy through the second handler.
                navigator.clipboard.writeText(text).then(
                    function() { tell(2); }, fallback);
                return;
            }
        } catch (e) {
        }
        fallback();
    }
    try {
        if (navigator.share) {
            navigator.share({text : text})
                .then(
                    function() { tell(1); },
                    function(e) {
                        // AbortError means the share was dismissed, so nothing is copied behind
                        // the player's back. Other rejections go on to the clipboard.
                        if (e && e.name == 'AbortError')
                            tell(3);
                        else
                            copy();
                    });
            return;
        }
    } catch (e) {
    }
    copy();
});

// Reading clears the answer, so one outcome is reported by one Poll only.
EM_JS(int, BoxpackShareOutcome, (), {
    const outcome = Module.boxpackShared || 0;
    Module.boxpackShared = 0;
    return outcome;
});

}  // namespace

void WebShareSheet::Send(const std::string& text) {
    // The script copies the text into a JavaScript string before this call returns, so the pointer
    // need not outlive it.
    BoxpackShare(text.c_str());
}

void WebShareSheet::Poll() {
    switch (BoxpackShareOutcome()) {
        case 1:
            SetOutcome(Outcome::Shared);
            break;
        case 2:
            SetOutcome(Outcome::Copied);
            break;
        case 3:
            SetOutcome(Outcome::Cancelled);
            break;
        case 4:
            SetOutcome(Outcome::Failed);
            break;
        default:
            break;
    }
}

}  // namespace boxpack
