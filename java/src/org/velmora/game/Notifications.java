package org.velmora.game;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Timer;
import java.util.TimerTask;

/**
 * Local notifications on the desktop: each is a timer task that, when its delay has passed,
 * prints the text on standard output and, in a desktop session with notify-send, shows it as a
 * desktop notification. Scheduling an id again replaces the pending one, as on a phone.
 */
final class Notifications {
    private static final class Pending extends TimerTask {
        final int id;
        final String text;
        final long dueMillis;
        private final Notifications owner;

        Pending(Notifications owner, int id, String text, long dueMillis) {
            this.owner = owner;
            this.id = id;
            this.text = text;
            this.dueMillis = dueMillis;
        }

        @Override
        public void run() {
            owner.deliver(this);
        }
    }

    private final Timer timer = new Timer("velmora-notifications", true);
    private final Map<Integer, Pending> pending = new HashMap<>();

    synchronized void schedule(String text, int seconds, int id) {
        cancel(id);
        long delay = Math.max(0L, seconds) * 1000L;
        Pending task = new Pending(this, id, text, System.currentTimeMillis() + delay);
        pending.put(id, task);
        timer.schedule(task, delay);
        System.out.println("[notification " + id + "] scheduled in " + seconds + " s: " + text);
    }

    synchronized void cancel(int id) {
        Pending task = pending.remove(id);
        if (task != null) {
            task.cancel();
            System.out.println("[notification " + id + "] cancelled");
        }
    }

    synchronized int[] pendingIds() {
        int[] ids = pending.keySet().stream().mapToInt(Integer::intValue).toArray();
        Arrays.sort(ids);
        return ids;
    }

    synchronized String pendingText(int id) {
        Pending task = pending.get(id);
        return task == null ? null : task.text;
    }

    /**
     * Shows at once, in the order they are due, the notifications due within {@code seconds}
     * from now; a host that runs the game on a virtual clock calls this as its clock advances.
     * Returns how many were shown.
     */
    int deliverDue(int seconds) {
        long limit = System.currentTimeMillis() + Math.max(0L, seconds) * 1000L;
        List<Pending> due = new ArrayList<>();
        synchronized (this) {
            for (Pending task : pending.values()) {
                if (task.dueMillis <= limit) {
                    due.add(task);
                }
            }
            for (Pending task : due) {
                task.cancel();
                pending.remove(task.id);
            }
        }
        due.sort(Comparator.comparingLong((Pending task) -> task.dueMillis).thenComparingInt(task -> task.id));
        for (Pending task : due) {
            show(task.id, task.text);
        }
        return due.size();
    }

    private void deliver(Pending task) {
        synchronized (this) {
            if (pending.get(task.id) != task) {
                return;
            }
            pending.remove(task.id);
        }
        show(task.id, task.text);
    }

    /** Shows notification {@code id} now. */
    static void show(int id, String text) {
        System.out.println("[notification " + id + "] " + text);
        System.out.flush();
        DesktopSession.launch("notify-send", "Velmora", text);
    }
}
