package org.velmora.game;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;

/**
 * Loads the library named by the first argument ("velmora", or "velmora-desktop") as a phone's
 * activity does and calls every native method that the classes named by the other arguments
 * declare ("VelmoraActivity", "DesktopLauncher"), with plain arguments (the launcher's entry with
 * {@code --help}, which only prints the usage). Prints "bound NAME" or "unbound NAME" for each and
 * exits with 1 when any native has no implementation.
 */
public final class LibraryNativesCheck {
    private LibraryNativesCheck() {}

    public static void main(String[] args) throws IllegalAccessException, ClassNotFoundException {
        System.loadLibrary(args[0]);
        int unbound = 0;
        for (int i = 1; i < args.length; ++i) {
            Class<?> type = Class.forName("org.velmora.game." + args[i]);
            for (Method method : type.getDeclaredMethods()) {
                if (!Modifier.isNative(method.getModifiers())) {
                    continue;
                }
                method.setAccessible(true);
                String name = type.getSimpleName() + "." + method.getName();
                try {
                    method.invoke(null, argumentsFor(method));
                    System.out.println("bound " + name);
                } catch (InvocationTargetException e) {
                    if (!(e.getCause() instanceof UnsatisfiedLinkError)) {
                        throw new IllegalStateException(name, e.getCause());
                    }
                    System.out.println("unbound " + name);
                    ++unbound;
                }
            }
        }
        System.exit(unbound == 0 ? 0 : 1);
    }

    private static Object[] argumentsFor(Method method) {
        Class<?>[] types = method.getParameterTypes();
        Object[] values = new Object[types.length];
        for (int i = 0; i < types.length; ++i) {
            if (types[i] == boolean.class) {
                values[i] = Boolean.FALSE;
            } else if (types[i] == int.class) {
                values[i] = 0;
            } else if (types[i] == String.class) {
                values[i] = "";
            } else if (types[i] == String[].class) {
                values[i] = new String[] {"--help"};
            } else {
                throw new IllegalArgumentException(method + ": no plain value for " + types[i]);
            }
        }
        return values;
    }
}
