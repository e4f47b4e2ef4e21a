import { createRoot } from 'react-dom/client';
import { BootProbe } from './shell/BootProbe';
import './styles/app.css';

const container = document.getElementById('root');
if (!container) throw new Error('the entry page has no #root element');
createRoot(container).render(<BootProbe />);
