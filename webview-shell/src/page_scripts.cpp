/*
 * Holds the JavaScript that the shell puts into its pages, each piece a literal that stays valid
 * for the whole run. Three of the pieces are joined into the index page by module_loader in
 * protocol.cpp; the rest stand alone. The error reporter and the query channel post JSON through
 * window.ipc, which ipc_shim_script sets up, so the shim has to run before their first message.
 */
#include "webview_shell/page_scripts.hpp"

namespace webview_shell {

// Must run after window.interpreter has been created, because it saves and replaces a method of
// that object. The outer braces make a block, so its constants do not collide with other names in
// the same module.
std::string_view async_events_patch_script() {
    // Events in the set are posted as user_event messages and give undefined at once. Others, such
    // as click and keydown, still go through the saved function, whose answer can prevent the
    // browser's default action.
    return R"js(    {
        // Events whose answer the page does not use go without waiting for it. "mounted" comes
        // once per new element with a handler (every button of every new list row): waiting for
        // each held the batch that mounted them. Enter and leave cannot be cancelled; waiting on
        // one that fires as a window maps under the pointer held its first frame for half a second.
        // Nor can input, change and the focus events: a key in a text field waited for the
        // application twice (its keydown, then its input) before the browser painted it, and a
        // click that moved the focus out of a field waited on the field's focusout. The message
        // channel and the synchronous requests reach the application through the same
        // connection, in the order the page sent them, so nothing overtakes.
        const asyncEvents = new Set(["resize", "scroll", "scrollend", "mousemove", "mounted", "visible",
                                     "mouseenter", "mouseleave", "pointerenter", "pointerleave",
                                     "input", "change", "focus", "blur", "focusin", "focusout"]);
        const syncSend = window.interpreter.sendSerializedEvent;
        window.interpreter.sendSerializedEvent = function(body) {
            if (asyncEvents.has(body.name)) {
                this.sendIpcMessage("user_event", body);
                return undefined;
            }
            return syncSend.call(this, body);
        };
    }
)js";
}

// Reports uncaught errors and unhandled rejections as js_error messages, within limits so that a
// failing loop cannot flood the application. The same text at the same place is sent three times,
// with repeat 1 to 3, and the fourth is dropped. Once 50 different keys are known a new one is
// dropped without being stored, so a page sends 150 reports at the most.
std::string_view error_reporter_script() {
    // Both texts are cut before the key is built, so messages that differ only after their first
    // 2000 characters count as one. The empty catch keeps a failure to report from raising another
    // error event, which would come back here.
    return R"js(    {
        const counts = new Map();
        const report = (msg, at) => {
            try {
                const m = String(msg).slice(0, 2000);
                const a = (at === undefined || at === null ? "" : String(at)).slice(0, 200);
                const key = m + "@" + a;
                const n = (counts.get(key) || 0) + 1;
                if (n > 3 || (n === 1 && counts.size >= 50)) return;
                counts.set(key, n);
                window.ipc.postMessage(JSON.stringify({ method: "js_error", params: { msg: m, at: a, repeat: n } }));
            } catch (_) {}
        };
        window.addEventListener("error", (e) => report(e.message, e.filename + ":" + e.lineno + ":" + e.colno));
        window.addEventListener("unhandledrejection", (e) => {
            const reason = e.reason;
            const stack = reason && reason.stack ? reason.stack : "";
            report(String(reason) + " " + stack, "promise");
        });
    }
)js";
}

// The page's half of a query. In Channel either values wait for a receiver or receivers wait for a
// value: a send serves the oldest waiting recv first, and a recv takes the oldest pending value.
// hostSend is the way in for values from PageQuery::send, while send posts the page's own values
// to the application.
std::string_view query_channel_script() {
    // __msg_queues holds each channel strongly until close() puts null in its place. Only then can
    // the channel be collected, and the registry posts "drop", which frees the id in
    // PageQueryEngine. The registry is given just the id; holding the channel there would keep it
    // alive for good. The text contains an export, so it must stand in a module script.
    return R"js(    class Channel {
        constructor() { this.pending = []; this.waiting = []; }
        send(data) {
            if (this.waiting.length > 0) this.waiting.shift()(data);
            else this.pending.push(data);
        }
        recv() {
            return new Promise((resolve) => {
                if (this.pending.length > 0) resolve(this.pending.shift());
                else this.waiting.push(resolve);
            });
        }
    }
    class TarsinChannel {
        weak() { return new WeakTarsinChannel(this); }
    }
    class WeakTarsinChannel {
        constructor(channel) { this.inner = new WeakRef(channel); }
        hostSend(data) { const c = this.inner.deref(); if (c) c.hostSend(data); }
        hostRecv() { const c = this.inner.deref(); return c ? c.hostRecv() : undefined; }
    }
    class QueryParams {
        constructor(id, method, data) { this.id = id; this.data = { method, data }; }
    }
    window.__msg_queues = window.__msg_queues || [];
    window.finalizationRegistry = window.finalizationRegistry || new FinalizationRegistry(({ id }) => {
        window.ipc.postMessage(JSON.stringify({ method: "query", params: new QueryParams(id, "drop") }));
    });
    window.getQuery = function(id) { return window.__msg_queues[id]; };
    window.createQuery = function(id) { return new NativeTarsinChannel(id); };
    class NativeTarsinChannel extends TarsinChannel {
        constructor(request_id) {
            super();
            this.host_to_js = new Channel();
            this.request_id = request_id;
            window.__msg_queues[request_id] = this;
            window.finalizationRegistry.register(this, { id: request_id });
        }
        async recv() { return await this.host_to_js.recv(); }
        send(data) {
            window.ipc.postMessage(JSON.stringify({ method: "query", params: new QueryParams(this.request_id, "send", data) }));
        }
        hostSend(data) { this.host_to_js.send(data); }
        hostRecv() {}
        close() { window.__msg_queues[this.request_id] = null; }
    }
    export { NativeTarsinChannel };
)js";
}

// The same literal is written out in button_report_script, so the two must change together. It is
// plain text, which read_ipc_message would refuse as JSON.
std::string_view button_seen_message() { return "tarsin:button-seen"; }

// Posts straight to WebKit's handler named ipc, so it does not depend on the shim. A full click
// gives two messages, one for the press and one for the release.
std::string_view button_report_script() {
    // Capturing on the window runs before any listener of the page's own.
    return "for (const type of ['mousedown', 'mouseup']) window.addEventListener(type, () => "
           "window.webkit.messageHandlers.ipc.postMessage('tarsin:button-seen'), true);";
}

// The arrow function calls postMessage on the handler itself, so it has the right receiver however
// the page calls it. Freezing keeps page code from replacing the method on this object.
std::string_view ipc_shim_script() {
    return "window.ipc = Object.freeze({ postMessage: (message) => "
           "window.webkit.messageHandlers.ipc.postMessage(message) });";
}

}  // namespace webview_shell
