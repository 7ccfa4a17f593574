// The duration and clock texts every page writes the same way.

// "25m" below an hour, "1h 05m" from an hour on.
export function formatDuration(seconds: number): string {
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m`;
  return `${Math.floor(minutes / 60)}h ${String(minutes % 60).padStart(2, '0')}m`;
}

// The local time of day of a Unix time, in the user's locale ("9:05 AM").
export function formatClock(unixSeconds: number, locales?: string | string[]): string {
  return new Date(unixSeconds * 1000).toLocaleTimeString(locales, {
    hour: 'numeric',
    minute: '2-digit',
  });
}
