// The environment that gives the desktop host a home of its own: its local storage, cache and
// settings start empty there, and nothing it starts outlives it.
import path from 'node:path';

/** Laid over process.env for a host started with `home` as its user's home. */
export function hostHomeEnvironment(home) {
  return {
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    // No session bus: GLib would otherwise start accessibility daemons that outlive the host.
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(home, 'no-bus')}`,
    GTK_A11Y: 'none',
    NO_AT_BRIDGE: '1',
  };
}
