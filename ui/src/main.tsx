// The entry of the interface: runs once per page load, after every module has loaded.
// First of all, before the editor library loads and looks for it.
import './bridge/idleCallback';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { registerCommands } from './commands';
import { applyDocumentLang, resolveLocale, setLocale } from './i18n';
import { useSettingsStore } from './settings';
import { App, ErrorBoundary, checkInlineStyles } from './shell';
import './styles/app.css';

checkInlineStyles();

registerCommands();
useSettingsStore.getState().hydrateKeybindings();

setLocale(resolveLocale(useSettingsStore.getState().locale));
// Also when the locale stayed the source language, so the document's language is always set.
applyDocumentLang();

const container = document.getElementById('root');
if (!container) throw new Error('#root 节点缺失');
createRoot(container).render(
  <StrictMode>
    <ErrorBoundary>
      <App />
    </ErrorBoundary>
  </StrictMode>,
);
