// Building the GTK application and running its main loop.
#include "shell/gtk/x11.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "os/os.hpp"
#include "shell/gtk/app_impl.hpp"
#include "shell/gtk/callbacks.hpp"

namespace pelk::shell {

namespace {

gboolean on_ready(gpointer data) {
  auto& app = *static_cast<App*>(data);
  create_configured_windows(app);
  if (app.builder.setup) {
    Status s = app.builder.setup(app);
    if (!s) {
      std::fprintf(stderr, "error while setting up pelk: %s\n", s.error().c_str());
      os::exit_now(101);
    }
  }
  // Second starts are heard only once setup has made the state.
  listen_for_second_starts(app);
  RunEvent ready{RunEvent::Kind::Ready};
  if (app.on_run_event) app.on_run_event(app, ready);
  return G_SOURCE_REMOVE;
}

// What the application holds of the toolkit and its worker goes once the loop
// has ended: the menu before the icon it opens from, the pages' context last
// (the views keep theirs), then the notification worker, which may still be
// delivering one.
void release_app(App& app) {
  app.tray_menu.reset();
  app.tray.reset();
  app.web_context.reset();
  stop_notifications(app);
}

}  // namespace

bool on_ui_thread(App& app) { return std::this_thread::get_id() == app.ui_thread; }

void post_to_ui(App& app, std::function<void()> fn) {
  if (on_ui_thread(app)) {
    fn();
    return;
  }
  // Idle sources of one priority run in the order they were added.
  invoke_once(std::move(fn));
}

Result<std::shared_ptr<App>> build_app(Builder builder, Config config, const std::vector<std::string>& argv) {
  auto app = std::make_shared<App>();
  app->builder = std::move(builder);
  app->config = std::move(config);
  app->argv = argv;
  app->ui_thread = std::this_thread::get_id();
  app->event_delivery = make_event_delivery(*app);

  for (Facility f : app->builder.facilities) {
    switch (f) {
      case Facility::SingleInstance:
        // A second start hands its arguments over and ends in here.
        if (Status s = claim_single_instance(*app, argv); !s) return fail(s.error());
        break;
      case Facility::Notifications:
        init_notifications(*app);
        break;
      default:
        break;
    }
  }
  // Opening the display (GDK's GL visual probe) and the pages' web context
  // (WebKit's EGL display) load Mesa in this process and in the web process,
  // and without a GPU its software rasterizer starts a thread per core. The
  // only GL drawing is the see-through pages' compositing of a few layers into
  // one small window, so it gets none; a value the user set is kept.
  g_setenv("LP_NUM_THREADS", "0", FALSE);
  // The pages' contents are painted by the CPU, also in a composited view. The
  // engine would paint them with GL otherwise, and without a GPU each new kind
  // of drawing compiles shaders in the software rasterizer at its first use: a
  // see-through window's first showings took a second and more, later ones up
  // to half a second, where the CPU paints these small pages in a few
  // milliseconds. A value the user set is kept.
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  // Hot key, cursor, placement and the foreground window are X11 facilities.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the X display (is DISPLAY set?)");
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return fail("pelk needs an X11 display");
  return app;
}

int run_app_loop(App& app, RunEventHandler on_run_event) {
  app.on_run_event = std::move(on_run_event);
  app.loop_running = true;
  g_idle_add(on_ready, &app);
  gtk_main();
  app.loop_running = false;
  // Nothing posted to the UI thread runs any more.
  refuse_ui_requests(app);
  RunEvent end{RunEvent::Kind::Exit, app.exit_code};
  if (app.on_run_event) app.on_run_event(app, end);
  release_app(app);
  return app.exit_code;
}

void exit_app(App& app, int code) {
  post_to_ui(app, [&app, code] {
    RunEvent ev{RunEvent::Kind::ExitRequested, code};
    if (app.on_run_event) app.on_run_event(app, ev);
    if (ev.prevent_exit) return;
    app.exit_code = code;
    if (app.loop_running && gtk_main_level() > 0) {
      gtk_main_quit();
    } else {
      os::exit_now(code);
    }
  });
}

void refuse_ui_requests(App& app) { app.ui_requests.refuse(); }

const Config& app_config(App& app) { return app.config; }

void manage_state(App& app, std::shared_ptr<AppState> state) {
  std::lock_guard g(app.state_lock);
  app.state = std::move(state);
}

std::shared_ptr<AppState> app_state(App& app) {
  std::lock_guard g(app.state_lock);
  return app.state;
}

}  // namespace pelk::shell
