// A stand-in for the desktop's settings portal (org.freedesktop.portal.Settings) on a suite's private
// session bus: it publishes org.freedesktop.appearance color-scheme, answers ReadOne and Read like
// xdg-desktop-portal, and sends SettingChanged when a test switches the preference.

import dbus from 'dbus-next';

const { Interface, ACCESS_READ } = dbus.interface;

export const PORTAL_NAME = 'org.freedesktop.portal.Desktop';
export const PORTAL_PATH = '/org/freedesktop/portal/desktop';
const APPEARANCE = 'org.freedesktop.appearance';
const COLOR_SCHEME = 'color-scheme';

/** The portal's color-scheme values. */
export const ColorScheme = Object.freeze({ noPreference: 0, preferDark: 1, preferLight: 2 });

class SettingsInterface extends Interface {
    #colorScheme;

    constructor(colorScheme) {
        super('org.freedesktop.portal.Settings');
        this.#colorScheme = colorScheme;
    }

    get version() {
        return 2;
    }

    #lookup(namespace, key) {
        if (namespace === APPEARANCE && key === COLOR_SCHEME) return new dbus.Variant('u', this.#colorScheme);
        throw new dbus.DBusError('org.freedesktop.portal.Error.NotFound', 'Requested setting not found');
    }

    ReadOne(namespace, key) {
        return this.#lookup(namespace, key);
    }

    // The older form wraps the value in one more variant.
    Read(namespace, key) {
        return new dbus.Variant('v', this.#lookup(namespace, key));
    }

    SettingChanged(namespace, key, value) {
        return [namespace, key, value];
    }

    setColorScheme(value) {
        this.#colorScheme = value;
        this.SettingChanged(APPEARANCE, COLOR_SCHEME, new dbus.Variant('u', value));
    }
}

SettingsInterface.configureMembers({
    properties: { version: { signature: 'u', access: ACCESS_READ } },
    methods: {
        ReadOne: { inSignature: 'ss', outSignature: 'v' },
        Read: { inSignature: 'ss', outSignature: 'v' },
    },
    signals: { SettingChanged: { signature: 'ssv' } },
});

/**
 * Starts the stand-in on the bus at `busAddress` with the given color-scheme value. Resolves
 * `{setColorScheme(value), stop()}` once it owns the portal's name.
 */
export async function startSettingsPortal(busAddress, colorScheme = ColorScheme.noPreference) {
    const bus = dbus.sessionBus({ busAddress });
    const settings = new SettingsInterface(colorScheme);
    bus.export(PORTAL_PATH, settings);
    const reply = await bus.requestName(PORTAL_NAME, dbus.NameFlag.DO_NOT_QUEUE);
    if (reply !== dbus.RequestNameReply.PRIMARY_OWNER) {
        bus.disconnect();
        throw new Error(`the settings portal stand-in could not own ${PORTAL_NAME} (reply ${reply})`);
    }
    return {
        setColorScheme: (value) => settings.setColorScheme(value),
        stop: () => bus.disconnect(),
    };
}
