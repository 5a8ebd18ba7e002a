// The GTK window and its web view: pages served over qn://, page calls admitted and routed, window signals.
#include "desktop/shell/shell.hpp"

#include "desktop/assets/asset_server.hpp"
#include "desktop/shell/drag_region_script.hpp"
#include "desktop/shell/ipc_message.hpp"
#include "desktop/shell/main_thread.hpp"
#include "desktop/shell/navigation_policy.hpp"
#include "desktop/shell/permissions.hpp"
#include "desktop/shell/termination_signals.hpp"
#include "desktop/shell/window_commands.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <utility>

namespace qn {
namespace {

// A reply the page waits for; it may outlive the call that received it.
class PendingReply {
public:
    // Takes its own reference on both objects, because the signal handler that received them
    // returns before a slow command has answered.
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
    // The destructor gives back one reference of each object, so a copy would release them twice.
    // Code that needs to share a reply holds it through a shared_ptr instead.
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() {
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }

    // Success and failure both reach the page as one string of JSON, so the page's promise
    // resolves even for an error and the page has to look for the "error" key itself. Call it on
    // the main thread, as it enters the JavaScript context.
    void send(const CommandResult& result) {
        const std::string text = ipc_reply_text(result);
        JSCValue* value = jsc_value_new_string(context_, text.c_str());
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

std::string own_page_url(const AppContext& context) {
    return std::string(app_origin) + "/" + context.window.url;
}

// Owns the window and connects three flows: page messages go through on_message and dispatch, page
// files through on_scheme_request, and window changes through emit_resize back to the page. The
// GTK and WebKit callbacks carry a raw pointer to this object, so it must neither move nor go away
// while the window and the web context can still call it.
class Shell final : public WindowControl {
public:
    // Context and handler are kept as references and have to outlive the shell. commands_ receives
    // the shell as its WindowControl, which is how window commands of the page come back to the
    // overrides below.
    Shell(const AppContext& context, CommandHandler& handler, SetupHook setup, ShellOptions options)
        : context_(context),
          handler_(handler),
          setup_(std::move(setup)),
          options_(options),
          commands_(*this) {}
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;
    // After a termination signal or a failed setup the window still exists here. Destroying it
    // runs on_destroy, which still uses the members and drops our window reference. The web
    // context goes last because the view was built on it.
    ~Shell() override {
        if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
        if (web_context_ != nullptr) g_object_unref(web_context_);
    }

    std::expected<void, ShellFailure> run() {
        // Unlike gtk_init, the check variant returns on a missing display instead of ending the
        // process, so the caller can report the failure.
        if (!gtk_init_check(nullptr, nullptr)) {
            return std::unexpected(ShellFailure{ShellFailure::Stage::shell, "cannot open the display"});
        }
        g_set_application_name(context_.product_name.c_str());
        create_web_context();
        create_window();
        // A session that ends, Ctrl-C in a terminal or `kill` asks the program to stop: it ends as when its
        // window closes, instead of where the signal finds it.
        const TerminationSignals termination([] {
            // gtk_main_quit needs a running loop; level 0 means there is none to end.
            if (gtk_main_level() > 0) gtk_main_quit();
        });
        // Start-up is queued, not called, so that it runs inside gtk_main: fail() then has a loop
        // to quit, and run_on_main_thread executes work from the setup hook at once.
        g_idle_add_full(G_PRIORITY_DEFAULT, &Shell::on_start, this, nullptr);
        gtk_main();
        // A closed window, a signal and a failed setup all end the loop the same way; only
        // failure_ tells them apart.
        if (failure_) return std::unexpected(std::move(*failure_));
        return {};
    }

    // WindowControl
    bool is_maximized() const override { return maximized_; }
    bool is_resizable() const override { return window_ != nullptr && gtk_window_get_resizable(window_); }
    // Does nothing once on_destroy has cleared window_, as do the other window calls below.
    void minimize() override {
        if (window_ != nullptr) gtk_window_iconify(window_);
    }
    // Decides by the state that on_window_state last recorded, which changes when the window
    // system reports it and not when the request is made.
    void toggle_maximize() override {
        if (window_ == nullptr) return;
        if (maximized_) {
            gtk_window_unmaximize(window_);
        } else {
            gtk_window_maximize(window_);
        }
    }
    // Asks for closing as the title bar's button would, so delete-event handlers get their say
    // before the window is destroyed. on_view_close skips that step.
    void close() override {
        if (window_ != nullptr) gtk_window_close(window_);
    }
    // The page asks for the drag through a message, so by now the original press event is gone.
    // The method rebuilds what GTK needs from the pointer's present state and the time saved by
    // on_button_press.
    void start_dragging() override {
        if (window_ == nullptr) return;
        GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_)));
        GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
        if (surface == nullptr || pointer == nullptr) return;
        GdkModifierType buttons{};
        // Called for the button mask alone, hence the null coordinates. Starting a move after the
        // release would leave the window stuck to the pointer with no button held.
        gdk_window_get_device_position(surface, pointer, nullptr, nullptr, &buttons);
        if ((buttons & GDK_BUTTON1_MASK) == 0) return;  // released before the request arrived
        gint x = 0;
        gint y = 0;
        // The move needs coordinates relative to the screen's root, which the window-relative
        // query above would not give.
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, last_press_time_);
    }

private:
    // Has to run before create_window, which passes the context to the view at construction. The
    // scheme must be registered before on_start loads the first page.
    void create_web_context() {
        web_context_ = webkit_web_context_new();
        webkit_web_context_register_uri_scheme(web_context_, std::string(app_scheme).c_str(),
                                               &Shell::on_scheme_request, this, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
        // Pages of a secure scheme count as a secure context, which some web APIs demand; the CORS
        // registration below lets cross-origin requests address the scheme.
        webkit_security_manager_register_uri_scheme_as_secure(security, std::string(app_scheme).c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                                    std::string(app_scheme).c_str());
        if (options_.automation) {
            webkit_web_context_set_automation_allowed(web_context_, TRUE);
            g_signal_connect(web_context_, "automation-started", G_CALLBACK(&Shell::on_automation_started),
                             this);
        }
    }

    void create_window() {
        const auto& config = context_.window;
        window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        // GTK holds its own reference on a top-level window and drops it on destruction. This
        // second one keeps window_ valid until on_destroy releases it.
        g_object_ref_sink(window_);
        gtk_window_set_title(window_, config.title.c_str());
        gtk_window_set_default_size(window_, config.width, config.height);
        gtk_window_set_resizable(window_, config.resizable);
        if (config.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
        if (!config.decorations) {
            // Client-side decorations with a title bar that is never shown: no system title bar, but GTK
            // keeps the drop shadow and the resize edges that a plainly undecorated window would lose.
            GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
            // Has to happen before the window is realized, because GTK settles on client-side
            // decorations at that point.
            gtk_window_set_titlebar(window_, titlebar);
        }

        // The script and the message handler are put in place before the view exists, so the first
        // document already finds both.
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        // The two null lists set no address filter. Injection at document start puts the script in
        // place before the page's own scripts run.
        WebKitUserScript* drag = webkit_user_script_new(
            std::string(drag_region_script).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, drag);
        webkit_user_script_unref(drag);
        // The detail after "::" has to equal the name registered below, or messages would arrive
        // with no handler to answer them. Connecting before registering leaves no gap in which one
        // could be missed.
        g_signal_connect(content, "script-message-with-reply-received::qn", G_CALLBACK(&Shell::on_message),
                         this);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, "qn", nullptr);

        // The context, the content manager and the automation flag are fixed at construction, so
        // they are passed as properties here. The container takes the new view over, which makes
        // view_ a borrowed pointer.
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                             "user-content-manager", content, "is-controlled-by-automation",
                                             options_.automation ? TRUE : FALSE, nullptr));
        g_object_unref(content);
        // The minimum is set on the view, so it limits the page area itself, without whatever the
        // decorations add.
        gtk_widget_set_size_request(GTK_WIDGET(view_), config.min_width, config.min_height);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

        g_signal_connect(view_, "decide-policy", G_CALLBACK(&Shell::on_decide_policy), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(&Shell::on_load_changed), this);
        g_signal_connect(view_, "button-press-event", G_CALLBACK(&Shell::on_button_press), this);
        g_signal_connect(view_, "close", G_CALLBACK(&Shell::on_view_close), this);
        g_signal_connect(view_, "size-allocate", G_CALLBACK(&Shell::on_size_allocate), this);
        g_signal_connect(window_, "window-state-event", G_CALLBACK(&Shell::on_window_state), this);
        g_signal_connect(window_, "destroy", G_CALLBACK(&Shell::on_destroy), this);

        // Showing a window does not show its children, so the view needs its own call. Maximizing
        // before the window is shown lets it open at that size.
        gtk_widget_show(GTK_WIDGET(view_));
        if (config.maximized) gtk_window_maximize(window_);
        if (config.visible) gtk_widget_show(GTK_WIDGET(window_));
        if (config.focus) gtk_window_present(window_);
    }

    // Keeps the first failure if called again. It quits the loop without checking the level, so
    // call it only from inside gtk_main, as on_start does.
    void fail(ShellFailure failure) {
        if (!failure_) failure_ = std::move(failure);
        gtk_main_quit();
    }

    // Sends physical pixels: an allocation of 800x600 at scale factor 2 is reported as 1600x1200.
    // Without a listener no script is built or run, and the script's outcome is not awaited.
    void emit_resize() {
        if (!commands_.has_listeners(resize_event)) return;
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(view_));
        const nlohmann::json size{{"width", width_ * scale}, {"height", height_ * scale}};
        const std::string script = event_emit_script(resize_event, size);
        webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
    }

    bool showing_own_page() const {
        const char* uri = webkit_web_view_get_uri(view_);
        return uri != nullptr && is_own_page(uri);
    }

    // Carries one page message to its answer: parse, check the shown page, admit, then run.
    // Refusals and shell commands are answered before this returns, application commands whenever
    // the handler responds. Each early return has to send something, or the page would wait on its
    // promise.
    void dispatch(std::string_view text, std::shared_ptr<PendingReply> pending) {
        auto request = parse_ipc_request(text);
        if (!request) return pending->send(std::unexpected(request.error()));
        // Comes before admit_command because that lets application commands through without asking
        // which page is calling.
        if (!showing_own_page()) {
            return pending->send(std::unexpected("Command " + request->cmd + " not allowed by ACL"));
        }
        // The label comes from the configuration, not from the message, so a page cannot claim
        // another window's grants.
        const auto route = admit_command(request->cmd, context_.window.label);
        if (!route) return pending->send(std::unexpected(route.error()));
        // Shell commands run directly, as this is already the main thread and they act on GTK
        // objects.
        if (*route == CommandRoute::shell) return pending->send(commands_.run(request->cmd, request->args));

        // The handler may answer from any thread; the reply goes back to the page on the main thread.
        CommandResponder responder(
            request->cmd, [pending = std::move(pending)](CommandResult result) mutable {
                // The result moves into the queued task because the answering thread may be
                // finished before the loop gets to it. The captured pending keeps the reply and
                // its context alive until then.
                run_on_main_thread(
                    [pending = std::move(pending), result = std::move(result)] { pending->send(result); });
            });
        // The name is moved out only here; the responder above was given it without a move because
        // this call still needs it.
        handler_.handle(std::move(request->cmd), std::move(request->args), std::move(responder));
    }

    // Signal handlers.

    static gboolean on_start(gpointer data) {
        // Runs once, since each path returns G_SOURCE_REMOVE. An empty setup hook is skipped, and
        // a failing one ends start-up without loading a page, so no page command can arrive before
        // setup has succeeded.
        auto* self = static_cast<Shell*>(data);
        if (self->setup_) {
            if (auto ready = self->setup_(); !ready) {
                self->fail({ShellFailure::Stage::setup, std::move(ready.error())});
                return G_SOURCE_REMOVE;
            }
        }
        webkit_web_view_load_uri(self->view_, own_page_url(self->context_).c_str());
        return G_SOURCE_REMOVE;
    }

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<Shell*>(data);
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        if (uri == nullptr || !is_own_page(uri)) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown address");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        const char* path = webkit_uri_scheme_request_get_path(request);
        auto response = serve_asset(self->context_.assets, path != nullptr ? path : "",
                                    self->context_.content_security_policy);

        // Read before the body is moved out below, after which its size says nothing.
        const auto length = static_cast<gssize>(response.body.size());
        // WebKit may read the stream after this callback has returned, so the body goes to the
        // heap. The GBytes owns it from here and deletes it with its last reference; the stream
        // holds one of its own.
        auto* body = new std::string(std::move(response.body));
        GBytes* bytes = g_bytes_new_with_free_func(
            body->data(), body->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); },
            body);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        g_bytes_unref(bytes);
        WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, length);
        g_object_unref(stream);
        webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
        webkit_uri_scheme_response_set_content_type(reply, response.content_type.c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        if (response.content_security_policy) {
            soup_message_headers_append(headers, "Content-Security-Policy",
                                        response.content_security_policy->c_str());
        }
        webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers over
        webkit_uri_scheme_request_finish_with_response(request, reply);
        g_object_unref(reply);
    }

    // Returning TRUE tells WebKit that the reply is taken care of, including when it is sent later
    // from a command that is still running.
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
        auto* self = static_cast<Shell*>(data);
        auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
        // The page has to post JSON as text. A posted object is answered with an error, not
        // converted.
        if (!jsc_value_is_string(value)) {
            pending->send(std::unexpected("invalid IPC message"));
            return TRUE;
        }
        // The copy belongs to us and is freed on return. That is early enough, as the parsed
        // request holds its own strings and a late answer does not look at the text again.
        const std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value), &g_free);
        self->dispatch(text.get(), std::move(pending));
        return TRUE;
    }

    // FALSE leaves the decision to WebKit's default handling; TRUE says it was made here, which is
    // why each ignore is followed by it.
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
        switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
                auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                WebKitNavigationAction* action =
                    webkit_navigation_policy_decision_get_navigation_action(navigation);
                WebKitURIRequest* request = webkit_navigation_action_get_request(action);
                const char* uri = webkit_uri_request_get_uri(request);
                if (uri != nullptr && is_own_page(uri)) return FALSE;  // WebKit's default: go ahead
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            // Links and scripts that ask for a new window are refused whatever their address, even
            // one of our own pages.
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
                webkit_policy_decision_ignore(decision);
                return TRUE;
            default: return FALSE;
        }
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        // At commit the new document replaces the old one, whose callbacks are gone. Clearing at
        // the start of a load would cut off a page still on screen, and clearing at the end would
        // drop listeners the new page had already registered.
        if (event == WEBKIT_LOAD_COMMITTED) static_cast<Shell*>(data)->commands_.forget_listeners();
    }

    // Only notes the time for start_dragging; FALSE passes the press on to the web view.
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
        if (event->button == GDK_BUTTON_PRIMARY) static_cast<Shell*>(data)->last_press_time_ = event->time;
        return FALSE;
    }

    static void on_size_allocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
        auto* self = static_cast<Shell*>(data);
        // GTK also allocates when the size has not changed, and those calls stop here. The new
        // size is stored before emit_resize, which reads it from the fields.
        if (allocation->width == self->width_ && allocation->height == self->height_) return;
        self->width_ = allocation->width;
        self->height_ = allocation->height;
        self->emit_resize();
    }

    // The page or the automation driver asked to close the web view: close the window with it.
    static void on_view_close(WebKitWebView*, gpointer data) {
        auto* self = static_cast<Shell*>(data);
        if (self->window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(self->window_));
    }

    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
        auto* self = static_cast<Shell*>(data);
        // The event carries the full set of state flags and also fires for changes such as focus,
        // so the comparison below lets only a changed maximized flag through.
        const bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        if (maximized != self->maximized_) {
            self->maximized_ = maximized;
            self->emit_resize();  // the page reads the maximised state again on every resize event
        }
        return FALSE;
    }

    // Reached when the user closes the window, from on_view_close and from the destructor. In the
    // last case the loop has already ended, hence the level check. Clearing window_ turns later
    // window calls into no-ops.
    static void on_destroy(GtkWidget*, gpointer data) {
        auto* self = static_cast<Shell*>(data);
        g_clear_object(&self->window_);
        self->view_ = nullptr;
        if (gtk_main_level() > 0) gtk_main_quit();
    }

    // Tells the driver which program and version it is attached to, then hands the same shell
    // pointer to the handler that supplies the view.
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, std::string(app_name).c_str());
        const auto& version = static_cast<Shell*>(data)->context_.package.version;
        webkit_application_info_set_version(info, version.major, version.minor, version.patch);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(&Shell::on_automation_create_web_view), data);
    }

    // The driver drives the one window we have; it gets no other.
    static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
        // This view was created as controlled by automation, because the session can start only
        // with options_.automation set.
        return static_cast<Shell*>(data)->view_;
    }

    const AppContext& context_;
    CommandHandler& handler_;
    SetupHook setup_;
    ShellOptions options_;
    WindowCommands commands_;
    std::optional<ShellFailure> failure_;

    // web_context_ and window_ each hold a reference that this class releases; view_ belongs to
    // the window and is only reset.
    WebKitWebContext* web_context_ = nullptr;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool maximized_ = false;
    // GDK's "no known time" value stands until the first primary press.
    guint32 last_press_time_ = GDK_CURRENT_TIME;
    // Logical pixels as GTK allocates them. Starting at zero makes the first real allocation count
    // as a change.
    int width_ = 0;
    int height_ = 0;
};

}  // namespace

// The shell lives on this stack frame for the whole loop, so its window is destroyed before the
// caller sees the result and can show a failure dialog.
std::expected<void, ShellFailure> run_shell(const AppContext& context, CommandHandler& handler,
                                            SetupHook setup, ShellOptions options) {
    Shell shell(context, handler, std::move(setup), options);
    return shell.run();
}

}  // namespace qn
